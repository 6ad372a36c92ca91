# Install step (cmake/Install.cmake): copies the symbols and debug information of the installed
# LIBRARY into LIBRARY.debug beside it, then strips the library and names that file in its
# .gnu_debuglink, where a debugger looks for it (the library's own folder first). With PYTHON, the
# stripped library is then written anew in one piece (WriteInOnePiece.py).
set(debug "${LIBRARY}.debug")
execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${LIBRARY} ${debug} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${OBJCOPY} --strip-unneeded --remove-section=.gnu_debuglink --add-gnu-debuglink=${debug}
                        ${LIBRARY} COMMAND_ERROR_IS_FATAL ANY)
if(PYTHON)
  execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/WriteInOnePiece.py ${LIBRARY} COMMAND_ERROR_IS_FATAL ANY)
endif()
message(STATUS "Stripped: ${LIBRARY} (debug information in ${debug})")
