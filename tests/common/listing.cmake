# The paging rules of bucket listings and the release choice both programs make from them.
pelmar_add_test(listing LABEL common SOURCES ListingPagesTest.cpp ReleaseChoiceTest.cpp
  LIBS pelmar_common)
