import QtQuick
import ShopApp
import ShopOrders

// The order detail: the header, the receiver block with the dial button, and the delivery track,
// stacked in a vertical scroll view once the order has come. Empty under its title until then.
ScreenView {
    id: view

    readonly property OrderInfoPage page: view.screen as OrderInfoPage
    readonly property color textColor: Qt.rgba(102 / 255, 102 / 255, 102 / 255, 1)
    readonly property color darkText: Qt.rgba(24 / 255, 25 / 255, 36 / 255, 1)
    readonly property color separator: Qt.rgba(229 / 255, 230 / 255, 231 / 255, 1)

    // A line of text centred on its frame (the measured line, which may be less than the height
    // the font draws its line in).
    component Line: Text {
        property rect frame
        x: frame.x
        y: frame.y + (frame.height - implicitHeight) / 2
        width: frame.width
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: view.textColor
    }

    Flickable {
        objectName: "detail"
        anchors.fill: parent
        visible: view.page.loaded
        contentWidth: width
        contentHeight: view.page.frames.contentHeight
        clip: true

        // Header.
        Item {
            objectName: "topView"
            x: view.page.frames.topView.x
            y: view.page.frames.topView.y
            width: view.page.frames.topView.width
            height: view.page.frames.topView.height

            Rectangle {
                width: 63
                height: parent.height
                color: "white"
                Image {
                    x: view.page.topView.imageStatu.x
                    y: view.page.topView.imageStatu.y
                    width: view.page.topView.imageStatu.width
                    height: view.page.topView.imageStatu.height
                    source: view.page.topView.statusImage === "" ? "" : KmrLayout.image(view.page.topView.statusImage)
                    sourceSize: Qt.size(width * 2, height * 2)
                }
                Line {
                    frame: view.page.topView.orderStatu
                    text: view.page.topView.statusTitle
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 12
                }
            }
            Rectangle {
                x: 64
                width: parent.width - 63
                height: parent.height
                color: "white"
                Line {
                    frame: view.page.topView.orderIdFrame
                    text: view.page.topView.orderId
                    font.pixelSize: view.page.topView.orderIdFontSize
                    color: view.darkText
                }
                Image {
                    x: view.page.topView.line.x
                    y: view.page.topView.line.y
                    width: view.page.topView.line.width
                    height: 1
                    source: KmrLayout.image("line_x")
                }
                Line {
                    frame: view.page.topView.timeFrame
                    text: view.page.topView.time
                }
                Line {
                    frame: view.page.topView.collectFrame
                    text: view.page.topView.collect
                }
                Line {
                    frame: view.page.topView.moneyFrame
                    text: view.page.topView.money
                }
                Line {
                    frame: view.page.topView.platFrame
                    visible: view.page.topView.platformShown
                    text: view.page.topView.plat
                }
                Line {
                    frame: view.page.topView.platIdFrame
                    visible: view.page.topView.platformShown
                    text: view.page.topView.platId
                }
            }
        }

        // Receiver block.
        Item {
            objectName: "middleView"
            x: view.page.frames.middleView.x
            y: view.page.frames.middleView.y
            width: view.page.frames.middleView.width
            height: view.page.frames.middleView.height
            visible: view.page.middleShown
            readonly property real s: view.page.middleView.sHeight

            Rectangle {
                width: parent.width
                height: parent.s
                color: "white"
                Line {
                    frame: Qt.rect(14, 10, parent.width - parent.height - 28, view.page.middleView.lineHeight)
                    text: view.page.middleView.phone
                    elide: Text.ElideRight
                }
                Line {
                    frame: Qt.rect(14, view.page.middleView.lineHeight + 20, parent.width - parent.height - 28,
                                   view.page.middleView.lineHeight)
                    text: view.page.middleView.name
                    elide: Text.ElideRight
                }
                Rectangle {
                    x: parent.width - parent.height
                    width: 1
                    height: parent.height
                    color: view.separator
                }
                Item {
                    objectName: "dial"
                    x: parent.width - parent.height
                    width: parent.height
                    height: parent.height
                    Image {
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        source: KmrLayout.image("ic_sjhm")
                        sourceSize: Qt.size(44, 44)
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: view.page.clickDia()
                    }
                }
            }
            Rectangle {
                y: parent.s + 0.5
                width: parent.width
                height: 40
                color: "white"
                Text {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 28
                    elide: Text.ElideRight
                    text: view.page.middleView.address
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: view.textColor
                }
            }
            Rectangle {
                y: parent.s + 41
                width: parent.width
                height: 40
                color: "white"
                Text {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 28
                    elide: Text.ElideRight
                    text: view.page.middleView.mark
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: view.textColor
                }
            }
        }

        // Delivery track.
        Item {
            objectName: "bottomView"
            x: view.page.frames.bottomView.x
            y: view.page.frames.bottomView.y
            width: view.page.frames.bottomView.width
            height: view.page.frames.bottomView.height

            Rectangle {
                width: parent.width
                height: 34
                color: "white"
                Text {
                    x: 14
                    y: 7
                    height: 20
                    text: "订单轨迹"
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: Qt.rgba(51 / 255, 51 / 255, 51 / 255, 1)
                }
            }
            Repeater {
                model: view.page.bottomView.steps
                delegate: Item {
                    id: step
                    required property var modelData
                    readonly property orderTrackStep info: modelData
                    y: info.y
                    width: parent.width
                    height: info.height

                    Rectangle {
                        width: step.width / 6
                        height: step.height
                        color: step.info.color
                        Text {
                            x: step.info.titleFrame.x
                            y: step.info.titleFrame.y
                            width: step.info.titleFrame.width
                            height: step.info.titleFrame.height
                            text: step.info.title
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: 12
                            color: "black"
                        }
                    }
                    Rectangle {
                        x: step.width / 6 + 1
                        width: step.width * 5 / 6
                        height: step.height
                        color: "white"
                        Repeater {
                            model: step.info.lines
                            delegate: Text {
                                required property string modelData
                                required property int index
                                readonly property real rowHeight: step.height / step.info.lines.length
                                x: 3
                                y: index * rowHeight + (rowHeight - height) / 2
                                width: parent.width - 6
                                elide: Text.ElideRight
                                text: modelData
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                color: index === 0 ? view.darkText : view.textColor
                            }
                        }
                    }
                }
            }
        }
    }
}
