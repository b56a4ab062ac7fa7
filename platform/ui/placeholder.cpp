// Filled by the window-system layer.
