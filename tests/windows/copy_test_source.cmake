# Copies a test source of another suite into the build folder for the
# Windows build (cmake -DIN=file -DOUT=file -P copy_test_source.cmake),
# with a #line marker so that failures name the original file and line.
# A copy finds the Windows fixtures' headers in place of the Linux ones
# that sit beside the original.
file(READ ${IN} text)
file(WRITE ${OUT}.tmp "#line 1 \"${IN}\"\n${text}")
file(RENAME ${OUT}.tmp ${OUT})
