// Filled by the sequencer.
