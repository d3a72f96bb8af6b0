# Regenerates the catalogue's generated files into a folder of their own and fails when they
# differ from the checked-in ones (tables.tsv changed without running scripts/gen-catalog.py,
# or a generated file edited by hand).
#   cmake -DPYTHON=... -DSOURCE=<project folder> -DOUT=<scratch folder> -P check_generated.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${PYTHON} ${SOURCE}/scripts/gen-catalog.py ${OUT}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scripts/gen-catalog.py failed (${rc})")
endif()
foreach(f catalog_data.inc catalog_tables.inc)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${f} ${SOURCE}/src/classes/${f}
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "src/classes/${f} is not what scripts/gen-catalog.py makes of "
                        "src/classes/catalog/tables.tsv: run the script and commit its output")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT})
