// Filled by the wave table, melody and drum voices.
