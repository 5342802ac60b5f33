import QtQuick
import ShopApp

// The view of a screen that shows nothing but its bar, background and indicator.
ScreenView {
}
