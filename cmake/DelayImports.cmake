# Delay-import libraries for the system DLLs that are not KnownDLLs.
#
# The loader resolves a program's imports before any of its code runs, looking first in the
# program's own folder; a DLL of the same name placed there (a setup program is usually started
# from Downloads) would run inside the program. The DLLs the system always takes from System32
# (KnownDLLs: kernel32, user32, gdi32, advapi32, shell32, ole32, ...) are imported as usual; the
# others are imported through delay-import libraries made here from mingw-w64's import libraries,
# so they are loaded on first use, after the program has limited the DLL search to System32.
#
# tessaro_delay_import_libs(<out-var> <name>...) sets <out-var> to the delay-import libraries of
# lib<name>.a, made once in the build folder.
find_program(TESSARO_DLLTOOL NAMES ${TOOLCHAIN_PREFIX}-dlltool x86_64-w64-mingw32-dlltool REQUIRED)
find_program(TESSARO_NM NAMES ${TOOLCHAIN_PREFIX}-nm x86_64-w64-mingw32-nm REQUIRED)

function(tessaro_delay_import_libs out_var)
  set(libs)
  set(dir ${CMAKE_BINARY_DIR}/delayimp)
  file(MAKE_DIRECTORY ${dir})
  foreach(name IN LISTS ARGN)
    set(delay_lib ${dir}/lib${name}_delay.a)
    find_library(TESSARO_IMPLIB_${name} NAMES lib${name}.a REQUIRED)
    set(implib ${TESSARO_IMPLIB_${name}})
    if(NOT EXISTS ${delay_lib} OR ${implib} IS_NEWER_THAN ${delay_lib})
      execute_process(COMMAND ${TESSARO_DLLTOOL} --identify ${implib} OUTPUT_VARIABLE dll
                      OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND ${TESSARO_NM} -g --defined-only ${implib} OUTPUT_VARIABLE symbols
                      COMMAND_ERROR_IS_FATAL ANY)
      # The functions of the DLL are the code thunks ("T name") of its import library.
      string(REGEX MATCHALL "[0-9a-fA-F]+ T [A-Za-z_][A-Za-z0-9_@]*" thunks "${symbols}")
      set(def "LIBRARY ${dll}\nEXPORTS\n")
      set(seen)
      foreach(thunk IN LISTS thunks)
        string(REGEX REPLACE "^[0-9a-fA-F]+ T " "" fn "${thunk}")
        if(NOT fn IN_LIST seen)
          list(APPEND seen ${fn})
          string(APPEND def "${fn}\n")
        endif()
      endforeach()
      file(WRITE ${dir}/${name}.def "${def}")
      execute_process(COMMAND ${TESSARO_DLLTOOL} --input-def ${dir}/${name}.def --dllname ${dll}
                              --output-delaylib ${delay_lib}
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
    list(APPEND libs ${delay_lib})
  endforeach()
  set(${out_var} ${libs} PARENT_SCOPE)
endfunction()
