if(NOT PELMAR_CORE_ONLY)
  pelmar_add_bench(conversion SOURCES ConversionBench.cpp LIBS pelmar_ui Qt5::Gui)
endif()
