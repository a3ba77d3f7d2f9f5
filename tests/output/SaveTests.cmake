# Tests of the save pipeline, image files as PDF pages and image recompression.
add_library(tessaro_output_testimages STATIC OutputTestImages.cpp)
target_link_libraries(tessaro_output_testimages PUBLIC tessaro_output tessaro_testsupport)

tessaro_test(output_image_recompression_test SOURCES ImageRecompressionTest.cpp
             LIBS tessaro_output tessaro_output_testimages)

tessaro_test(output_save_pipeline_test SOURCES SavePipelineTest.cpp SaveTestSupport.cpp
             LIBS tessaro_output tessaro_engine tessaro_output_testimages)
target_compile_definitions(output_save_pipeline_test PRIVATE TESSARO_TEST_OUT="${CMAKE_BINARY_DIR}/test-out")

# A nearly full file system for the full-disk case (prepared only where it can be mounted).
set(TESSARO_FULL_DIR ${CMAKE_BINARY_DIR}/test-full)
string(REPLACE "/" "\\" TESSARO_FULL_DIR_WIN "Z:${TESSARO_FULL_DIR}")
add_test(NAME output_full_disk_setup COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/full_disk.sh setup ${TESSARO_FULL_DIR})
add_test(NAME output_full_disk_cleanup COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/full_disk.sh cleanup ${TESSARO_FULL_DIR})
set_tests_properties(output_full_disk_setup PROPERTIES FIXTURES_SETUP full_disk)
set_tests_properties(output_full_disk_cleanup PROPERTIES FIXTURES_CLEANUP full_disk)
set_tests_properties(output_save_pipeline_test PROPERTIES FIXTURES_REQUIRED full_disk
                     FIXTURES_SETUP saved_outputs ENVIRONMENT "TESSARO_FULL_DIR=${TESSARO_FULL_DIR_WIN}")

# The saved files checked with the qpdf and poppler command-line tools on the build machine.
add_test(NAME output_saved_outputs_cli_check
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_saved_outputs.sh ${CMAKE_BINARY_DIR}/test-out)
set_tests_properties(output_saved_outputs_cli_check PROPERTIES FIXTURES_REQUIRED saved_outputs
                     SKIP_RETURN_CODE 77)

tessaro_test(output_image_to_pdf_page_test SOURCES ImageToPdfPageTest.cpp
             LIBS tessaro_output tessaro_engine tessaro_output_testimages)

tessaro_test(output_job_test SOURCES JobTest.cpp SaveTestSupport.cpp
             LIBS tessaro_output tessaro_engine tessaro_output_testimages)
target_compile_definitions(output_job_test PRIVATE TESSARO_TEST_OUT="${CMAKE_BINARY_DIR}/test-out")

tessaro_test(output_files_test SOURCES OutputFilesTest.cpp LIBS tessaro_output)
