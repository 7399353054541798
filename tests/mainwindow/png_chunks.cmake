# The PNG text-chunk reader on files written by the test. Under AddressSanitizer any single
# allocation above 64 MiB ends the test: no length from a file may size a buffer beyond the caps.
pelmar_add_test(png_chunks LABEL mainwindow SOURCES PngChunkFileTest.cpp
  LIBS pelmar_ui_window_parts ZLIB::ZLIB)
set_property(TEST ${PELMAR_TEST_PREFIX}mainwindow.png_chunks APPEND PROPERTY ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:max_allocation_size_mb=64:allocator_may_return_null=0")
