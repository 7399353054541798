# Text-chunk floods through the eyelid result's chunk reader and the service picture decoder.
pelmar_add_bench(png_chunks SOURCES PngChunksBench.cpp LIBS pelmar_ui_window_parts ZLIB::ZLIB)
