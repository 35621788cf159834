// The Linux stand-in's test controls (Plat...) do not exist on Windows: a
// test that calls one is built as a skip that names it (copy_test_source.py).
// Fixtures clear injected faults after every test; no test injects one
// here, so there is nothing to clear.
#pragma once

inline void PlatClearFaults() {}
