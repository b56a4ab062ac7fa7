// Filled by the editor view.
