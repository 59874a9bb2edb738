// Placeholder until the headless machine is built.
