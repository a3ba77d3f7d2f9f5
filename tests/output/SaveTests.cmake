# Tests of the save pipeline, image files as PDF pages and image recompression.
add_library(tessaro_output_testimages STATIC OutputTestImages.cpp)
target_link_libraries(tessaro_output_testimages PUBLIC tessaro_output tessaro_testsupport)

tessaro_test(output_image_recompression_test SOURCES ImageRecompressionTest.cpp
             LIBS tessaro_output tessaro_engine tessaro_output_testimages)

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
set_tests_properties(output_save_pipeline_test PROPERTIES FIXTURES_REQUIRED full_disk RESOURCE_LOCK full_disk
                     FIXTURES_SETUP saved_outputs ENVIRONMENT "TESSARO_FULL_DIR=${TESSARO_FULL_DIR_WIN}")

# The saved files checked with the qpdf and poppler command-line tools on the build machine.
add_test(NAME output_saved_outputs_cli_check
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_saved_outputs.sh ${CMAKE_BINARY_DIR}/test-out)
set_tests_properties(output_saved_outputs_cli_check PROPERTIES FIXTURES_REQUIRED saved_outputs
                     SKIP_RETURN_CODE 77)

# A save of a very long document, in a process of its own so that its peak memory is the save's.
tessaro_test(output_long_save_test SOURCES LongSaveTest.cpp SaveTestSupport.cpp
             LIBS tessaro_output tessaro_engine)
target_compile_definitions(output_long_save_test PRIVATE TESSARO_TEST_OUT="${CMAKE_BINARY_DIR}/test-out")
# The long document whose pages all together reach more than one page may, in a process of its own.
set_tests_properties(output_long_save_test PROPERTIES ENVIRONMENT "GTEST_FILTER=-LongSavePastOnePage.*:LongSaveNames.*")
add_test(NAME output_long_save_past_one_page_test COMMAND output_long_save_test --gtest_filter=LongSavePastOnePage.*)
set_tests_properties(output_long_save_past_one_page_test PROPERTIES TIMEOUT 300)
# The file of very many named destinations beside qpdf writing it, in a process of its own.
add_test(NAME output_long_save_names_test COMMAND output_long_save_test --gtest_filter=LongSaveNames.*)
set_tests_properties(output_long_save_names_test PROPERTIES TIMEOUT 300)

# A save of one file written in place, in a process of its own so that its peak memory is the save's.
tessaro_test(output_save_in_place_test SOURCES SaveInPlaceTest.cpp SaveTestSupport.cpp
             LIBS tessaro_output tessaro_engine)
target_compile_definitions(output_save_in_place_test PRIVATE TESSARO_TEST_OUT="${CMAKE_BINARY_DIR}/test-out")

tessaro_test(output_image_to_pdf_page_test SOURCES ImageToPdfPageTest.cpp
             LIBS tessaro_output tessaro_engine tessaro_output_testimages)

tessaro_test(output_job_test SOURCES JobTest.cpp SaveTestSupport.cpp
             LIBS tessaro_output tessaro_engine tessaro_output_testimages)
target_compile_definitions(output_job_test PRIVATE TESSARO_TEST_OUT="${CMAKE_BINARY_DIR}/test-out")

tessaro_test(output_files_test SOURCES OutputFilesTest.cpp LIBS all)

# A save keeps the outline, form, attachments, metadata, labels and destinations of what it read;
# the worker opens the fixture and the saved files as the program does.
tessaro_test(output_save_keeps_test SOURCES SaveKeepsDocumentTest.cpp SaveTestSupport.cpp ../engine/WorkerHarness.cpp
             LIBS tessaro_output tessaro_engine)
target_compile_definitions(output_save_keeps_test PRIVATE TESSARO_TEST_OUT="${CMAKE_BINARY_DIR}/test-out")
set_tests_properties(output_save_keeps_test PROPERTIES FIXTURES_SETUP kept_parts)

add_test(NAME output_kept_parts_cli_check
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_kept_parts.py ${CMAKE_BINARY_DIR}/test-out/keep)
set_tests_properties(output_kept_parts_cli_check PROPERTIES FIXTURES_REQUIRED kept_parts SKIP_RETURN_CODE 77)

# A file holding an object too heavy to read, opened by the worker and saved alone.
tessaro_test(output_heavy_object_save_test SOURCES HeavyObjectSaveTest.cpp SaveTestSupport.cpp ../engine/WorkerHarness.cpp
             LIBS tessaro_output tessaro_engine)
target_compile_definitions(output_heavy_object_save_test PRIVATE TESSARO_TEST_OUT="${CMAKE_BINARY_DIR}/test-out")

tessaro_test(output_form_values_test SOURCES FormValuesTest.cpp LIBS tessaro_output tessaro_engine)
tessaro_test(output_outline_writer_test SOURCES OutlineWriterTest.cpp LIBS tessaro_output tessaro_engine)
tessaro_test(output_save_budget_test SOURCES SaveBudgetTest.cpp LIBS tessaro_output tessaro_engine)

# Values filled in and bookmarks edited on screen, saved and read back with the worker and the
# qpdf command-line tool on the host.
tessaro_test(output_form_outline_save_test SOURCES FormOutlineSaveTest.cpp SaveTestSupport.cpp ../engine/WorkerHarness.cpp
             LIBS tessaro_output tessaro_engine)
target_compile_definitions(output_form_outline_save_test PRIVATE TESSARO_TEST_OUT="${CMAKE_BINARY_DIR}/test-out")

tessaro_test(output_recognition_save_test SOURCES RecognitionSaveTest.cpp SaveTestSupport.cpp
             LIBS tessaro_output tessaro_engine tessaro_output_testimages)
target_compile_definitions(output_recognition_save_test PRIVATE TESSARO_TEST_OUT="${CMAKE_BINARY_DIR}/test-out")

# Saves of pages that draw long chains of nested forms, groups and soft masks.
tessaro_test(output_deep_chain_save_test SOURCES DeepChainSaveTest.cpp SaveTestSupport.cpp
             LIBS tessaro_output tessaro_engine)
target_compile_definitions(output_deep_chain_save_test PRIVATE TESSARO_TEST_OUT="${CMAKE_BINARY_DIR}/test-out")

# Saves of pages that reach very many objects or very long arrays, each case in a process of its
# own so that its peak memory is the save's.
add_executable(output_save_memory_test SaveMemoryTest.cpp SaveTestSupport.cpp)
target_link_libraries(output_save_memory_test PRIVATE "-Wl,--start-group" tessaro_output tessaro_engine
                      "-Wl,--end-group" tessaro_testsupport)
target_link_options(output_save_memory_test PRIVATE -mconsole)
target_compile_definitions(output_save_memory_test PRIVATE TESSARO_TEST_OUT="${CMAKE_BINARY_DIR}/test-out")
foreach(case MillionNotDrawn MillionNotDrawnCompressed MillionChainNotDrawn MillionDrawn JustUnderTheBound
             JustOverTheBound DecodeTwoMillion DecodeTwoMillionCompressed DecodeOwnTwo)
  add_test(NAME output_save_memory_test_${case} COMMAND output_save_memory_test --gtest_filter=*/${case})
  set_tests_properties(output_save_memory_test_${case} PROPERTIES TIMEOUT 300)
endforeach()
# The whole program opening, saving and compressing such files.
add_dependencies(output_save_memory_test Tessaro)
add_test(NAME output_save_memory_program_test COMMAND output_save_memory_test --gtest_filter=SaveMemoryProgram.*)
set_tests_properties(output_save_memory_program_test PROPERTIES TIMEOUT 600)

# The resource clean-up of compressing saves: the quick reading of names, and pages cleaned with it
# against qpdf's own clean-up.
tessaro_test(output_resource_uses_test SOURCES ResourceUsesTest.cpp LIBS tessaro_output tessaro_engine)

# Merges of files that use named destinations, page labels and document information, checked
# with the qpdf and poppler command-line tools on the build machine.
tessaro_test(output_merge_links_test SOURCES MergeLinksSaveTest.cpp SaveTestSupport.cpp
             LIBS tessaro_output tessaro_engine tessaro_output_testimages)
target_compile_definitions(output_merge_links_test PRIVATE TESSARO_TEST_OUT="${CMAKE_BINARY_DIR}/test-out")
set_tests_properties(output_merge_links_test PROPERTIES FIXTURES_SETUP merged_links)
add_test(NAME output_merge_links_cli_check
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_merged_links.py
                 ${CMAKE_BINARY_DIR}/test-out/merge-links)
set_tests_properties(output_merge_links_cli_check PROPERTIES FIXTURES_REQUIRED merged_links SKIP_RETURN_CODE 77)
add_test(NAME output_merge_numbered_links_cli_check
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_merged_links.py
                 ${CMAKE_BINARY_DIR}/test-out/merge-numbered-links)
set_tests_properties(output_merge_numbered_links_cli_check PROPERTIES FIXTURES_REQUIRED merged_links
                     SKIP_RETURN_CODE 77)

# Picture files saved as pages, each case in a process of its own so that its peak memory is the
# save's.
add_executable(output_image_page_save_test ImagePageSaveTest.cpp SaveTestSupport.cpp)
target_link_libraries(output_image_page_save_test PRIVATE "-Wl,--start-group" tessaro_output tessaro_engine
                      "-Wl,--end-group" tessaro_testsupport)
target_link_options(output_image_page_save_test PRIVATE -mconsole)
target_compile_definitions(output_image_page_save_test PRIVATE TESSARO_TEST_OUT="${CMAKE_BINARY_DIR}/test-out")
foreach(case TextDeclared TextInflating Deep Cmyk HonestDeepPhoto HonestCmykScan)
  add_test(NAME output_image_page_save_test_${case} COMMAND output_image_page_save_test --gtest_filter=*/${case})
  set_tests_properties(output_image_page_save_test_${case} PROPERTIES TIMEOUT 300)
endforeach()
# The whole program opening and saving such pictures.
add_dependencies(output_image_page_save_test Tessaro)
add_test(NAME output_image_page_save_program_test COMMAND output_image_page_save_test
         --gtest_filter=ImagePageSaveProgram.*)
set_tests_properties(output_image_page_save_program_test PROPERTIES TIMEOUT 600)

# Saves of files whose catalogs hold very many small leaves of named destinations and page labels,
# against a budget scaled down for the test, and files of millions of them (each read up to one
# file's bound, several seconds under Wine).
add_executable(output_catalog_budget_test CatalogBudgetSaveTest.cpp SaveTestSupport.cpp)
target_link_libraries(output_catalog_budget_test PRIVATE "-Wl,--start-group" tessaro_output tessaro_engine
                      "-Wl,--end-group" tessaro_testsupport)
target_link_options(output_catalog_budget_test PRIVATE -mconsole)
target_compile_definitions(output_catalog_budget_test PRIVATE TESSARO_TEST_OUT="${CMAKE_BINARY_DIR}/test-out")
add_test(NAME output_catalog_budget_test COMMAND output_catalog_budget_test
         --gtest_filter=Cases/CatalogBudget.*:CatalogBudgetUnwritten.*)
set_tests_properties(output_catalog_budget_test PROPERTIES TIMEOUT 600)
# The whole program refusing such saves, in a process of its own so that its peak is the program's.
add_dependencies(output_catalog_budget_test Tessaro)
add_test(NAME output_catalog_budget_program_test COMMAND output_catalog_budget_test
         --gtest_filter=CatalogBudgetProgram.*)
set_tests_properties(output_catalog_budget_program_test PROPERTIES TIMEOUT 600)
