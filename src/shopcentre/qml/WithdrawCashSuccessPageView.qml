import ShopCentre

// The withdrawal success page.
AmountSuccessView {
}
