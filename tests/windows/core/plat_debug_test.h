// The Linux stand-in's debugger-output capture does not exist on Windows: a
// test that reads it is built as a skip that names it (copy_test_source.py).
#pragma once
