// Placeholder until the wiring is built.
