if(NOT PELMAR_CORE_ONLY)
  pelmar_add_bench(picture_file SOURCES PictureFileBench.cpp LIBS pelmar_ui Qt5::Gui)
endif()
