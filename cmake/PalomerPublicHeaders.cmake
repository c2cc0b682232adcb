# palomer_public_headers(<target> <PUBLIC|INTERFACE> <folder> <prefix>...):
# the include folder <target> gives what links it (and, PUBLIC, its own
# sources) holds the headers of <folder> and nothing else, seen as
# "<prefix>/<name>.h" for each prefix. It is a folder of the build tree with
# a link to each header (remade when a header comes or goes), so a library
# whose headers sit beside other code shows only its own: whoever includes a
# header of a library it does not link fails to build.
function(palomer_public_headers target scope folder)
  file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
  set(tree ${CMAKE_BINARY_DIR}/public_headers/${target})
  file(REMOVE_RECURSE ${tree})
  foreach(prefix ${ARGN})
    file(MAKE_DIRECTORY ${tree}/${prefix})
    foreach(h ${headers})
      get_filename_component(name ${h} NAME)
      file(CREATE_LINK ${h} ${tree}/${prefix}/${name} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${target} ${scope} ${tree})
endfunction()
