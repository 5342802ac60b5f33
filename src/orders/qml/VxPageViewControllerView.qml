import QtQuick
import QtQuick.Controls
import ShopApp
import ShopOrders

// The pager: the segment band under the bar (while the screen is on show) and the pages side by
// side. A tap on a segment and a swipe are reported to the screen, which says which page is shown.
ScreenView {
    id: view

    readonly property VxPageViewController page: view.screen as VxPageViewController

    SwipeView {
        id: swipe
        objectName: "pages"
        y: view.page.topOffset
        width: parent.width
        height: parent.height - y
        clip: true
        currentIndex: view.page.currentIndex

        Repeater {
            model: view.page.pages
            delegate: Loader {
                required property var modelData
                Component.onCompleted: setSource(modelData.viewUrl, { screen: modelData })
            }
        }

        // A swipe the user made: where it was going when it started, and whether it got there.
        property int startIndex: -1
        Connections {
            target: swipe.contentItem
            function onMovementStarted() { swipe.startIndex = view.page.currentIndex }
            function onMovementEnded() {
                const target = Math.round(swipe.contentItem.contentX / Math.max(1, swipe.width))
                if (swipe.startIndex < 0)
                    return
                if (target !== swipe.startIndex) {
                    view.page.willTransitionTo(target)
                    view.page.didFinishAnimating(true)
                } else {
                    view.page.willTransitionTo(-1)
                    view.page.didFinishAnimating(false)
                }
                swipe.startIndex = -1
                swipe.currentIndex = Qt.binding(() => view.page.currentIndex)
            }
        }
    }

    Rectangle {
        id: band
        objectName: "segmentBand"
        width: parent.width
        height: 40
        visible: view.page.bandShown
        color: view.page.bandColor

        Row {
            x: view.page.segmentCenter.x - width / 2
            y: view.page.segmentCenter.y - height / 2
            height: 40
            Repeater {
                model: view.page.titles
                delegate: Rectangle {
                    id: segment
                    required property int index
                    required property string modelData
                    objectName: "segment" + index
                    readonly property bool selected: view.page.selectedSegment === index
                    width: view.page.segmentWidths[index] > 0 ? view.page.segmentWidths[index]
                                                              : view.width / Math.max(1, view.page.titles.length)
                    height: 40
                    color: selected ? view.page.segmentTint : "transparent"
                    Text {
                        anchors.centerIn: parent
                        text: segment.modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        color: segment.selected ? Qt.rgba(247 / 255, 134 / 255, 66 / 255, 1)
                                                : Qt.rgba(153 / 255, 153 / 255, 153 / 255, 1)
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: view.page.segmentClick(segment.index)
                    }
                }
            }
        }
    }

    PageIndicator {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        visible: count > 0
        count: view.page.pageIndicatorCount
        currentIndex: view.page.currentIndex
    }
}
