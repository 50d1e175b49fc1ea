# The tool's layers, kept by the build: a library offers its own folder to the libraries that
# link it, and nothing else. No target sees the source root, so an include that reaches a layer
# the library does not link (a lower layer including a higher one) does not compile.
#
#   acctcheck_headers(<target> <folder>)
# makes <folder>'s headers includable as "<name>/<file>.h", <name> being the folder's last part,
# for <target> and everything that links it.
function(acctcheck_headers target folder)
  get_filename_component(name ${folder} NAME)
  set(dir ${CMAKE_BINARY_DIR}/layers/${target})
  file(MAKE_DIRECTORY ${dir})
  if(NOT EXISTS ${dir}/${name})
    file(CREATE_LINK ${folder} ${dir}/${name} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${dir})
endfunction()
