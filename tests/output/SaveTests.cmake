# Tests of the save pipeline, image pages and image recompression.
add_library(tessaro_output_testimages STATIC OutputTestImages.cpp)
target_link_libraries(tessaro_output_testimages PUBLIC tessaro_output tessaro_testsupport)

tessaro_test(output_image_recompression_test SOURCES ImageRecompressionTest.cpp
             LIBS tessaro_output tessaro_output_testimages)
