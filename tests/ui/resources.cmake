pelmar_add_test(translation_resources LABEL ui QT SOURCES TranslationResourcesTest.cpp
  LIBS pelmar_resources Qt5::Core)
