# The layers of ARCHITECTURE.md, held by the build instead of by care.
#
# Headers are included by their path from the top of the tree
# ("platform/falha.h"), so an include folder at the top would let any file
# reach any layer. Instead each layer compiles against a folder of its own
# in the build tree, a view, that holds links to the source folders it may
# use and nothing else: an include that runs back up names a file that is
# not there, and the build stops at it.
set(TAVO_CAMADAS ${PROJECT_BINARY_DIR}/camadas)

# tavo_camada(<view> ALVOS <targets...> VE <folders...> [CABECALHOS <folder>])
#
# Makes the view <view> of the listed source folders and gives it to each
# target as its include folder: an interface library hands it to whoever
# links it (what nucleo/ offers is all headers), any other target keeps it
# to itself. A folder written "<folder>/*" brings only the files directly in
# it, leaving its subfolders out: app/ sees its own headers but not the
# window's in app/gui/.
#
# CABECALHOS names the layer's own folder: every header directly in it is
# compiled once against the view, so that a header no source of the layer
# includes, and the headers of nucleo/, which has no sources, are held to
# the same rule. The first target lends the check what it links (the system
# libraries' include folders).
function(tavo_camada visao)
  cmake_parse_arguments(C "" "CABECALHOS" "ALVOS;VE" ${ARGN})
  set(raiz ${TAVO_CAMADAS}/${visao})
  # The view is made again at every configure, so a folder taken off the
  # list leaves no link behind. Links are removed, never followed.
  file(REMOVE_RECURSE ${raiz})
  file(MAKE_DIRECTORY ${raiz})
  foreach(pasta IN LISTS C_VE)
    if(pasta MATCHES "^(.+)/\\*$")
      set(pasta ${CMAKE_MATCH_1})
      file(MAKE_DIRECTORY ${raiz}/${pasta})
      # A file added later makes the build configure again, and so find its link.
      file(GLOB entradas CONFIGURE_DEPENDS LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/${pasta}/*)
      foreach(entrada IN LISTS entradas)
        if(NOT IS_DIRECTORY ${entrada})
          get_filename_component(nome ${entrada} NAME)
          file(CREATE_LINK ${entrada} ${raiz}/${pasta}/${nome} SYMBOLIC)
        endif()
      endforeach()
    else()
      if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${pasta})
        message(FATAL_ERROR "tavo_camada(${visao}): there is no folder ${pasta}")
      endif()
      get_filename_component(mae ${raiz}/${pasta} DIRECTORY)
      file(MAKE_DIRECTORY ${mae})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${pasta} ${raiz}/${pasta} SYMBOLIC)
    endif()
  endforeach()

  foreach(alvo IN LISTS C_ALVOS)
    get_target_property(tipo ${alvo} TYPE)
    if(tipo STREQUAL "INTERFACE_LIBRARY")
      target_include_directories(${alvo} INTERFACE ${raiz})
    else()
      target_include_directories(${alvo} PRIVATE ${raiz})
    endif()
  endforeach()

  if(C_CABECALHOS)
    file(GLOB cabecalhos CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
      ${PROJECT_SOURCE_DIR}/${C_CABECALHOS}/*.h)
    list(SORT cabecalhos)
    set(texto "// Made by the build (cmake/camadas.cmake): every header of ${C_CABECALHOS}/.\n")
    foreach(cabecalho IN LISTS cabecalhos)
      string(APPEND texto "#include \"${cabecalho}\"\n")
    endforeach()
    set(fonte ${TAVO_CAMADAS}/cabecalhos/${visao}.cpp)
    # Written only when it changes, so a configure alone rebuilds nothing.
    file(CONFIGURE OUTPUT ${fonte} CONTENT "${texto}" @ONLY)
    list(GET C_ALVOS 0 primeiro)
    add_library(tavo_cabecalhos_${visao} OBJECT ${fonte})
    target_include_directories(tavo_cabecalhos_${visao} PRIVATE ${raiz})
    target_link_libraries(tavo_cabecalhos_${visao} PRIVATE ${primeiro})
  endif()
endfunction()
