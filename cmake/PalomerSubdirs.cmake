# palomer_add_child_dirs(): adds every folder below the current one that holds
# a CMakeLists.txt, so a new test, tool or platform layer joins the build by
# existing. Nested folders are found too; a listed folder never adds its own
# children.
function(palomer_add_child_dirs)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(f ${lists})
    get_filename_component(d ${f} DIRECTORY)
    add_subdirectory(${d})
  endforeach()
endfunction()
