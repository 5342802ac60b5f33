import ShopCentre

// The top-up success page.
AmountSuccessView {
}
