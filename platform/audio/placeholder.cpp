// Filled by the software mixer and audio output.
