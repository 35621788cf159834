// Windows has no <sys/wait.h>; the tests that start a process with fork
// are built as skips (copy_test_source.py), so nothing of it is used.
#pragma once
