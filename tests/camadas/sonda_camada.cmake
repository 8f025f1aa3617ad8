# Compiles a file that includes CABECALHO alone, with the include folders
# PASTAS ("|" between them), and tells whether that came out as ESPERADO:
# "recusado" (the header is not found there, and for no other reason) or
# "aceito" (it compiles).
foreach(v COMPILADOR PADRAO PASTAS CABECALHO ESPERADO FONTES SAIDA)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "sonda_camada.cmake: ${v} is missing")
  endif()
endforeach()
# A header that is not in the tree would be refused anywhere: no proof.
if(NOT EXISTS ${FONTES}/${CABECALHO})
  message(FATAL_ERROR "${CABECALHO} is not in the source tree")
endif()

file(MAKE_DIRECTORY ${SAIDA})
file(WRITE ${SAIDA}/sonda.cpp "#include \"${CABECALHO}\"\n")
string(REPLACE "|" ";" pastas "${PASTAS}")
set(opcoes)
foreach(pasta IN LISTS pastas)
  list(APPEND opcoes -I${pasta})
endforeach()
execute_process(
  COMMAND ${COMPILADOR} ${PADRAO} -fPIC -fsyntax-only ${opcoes} ${SAIDA}/sonda.cpp
  WORKING_DIRECTORY ${SAIDA}
  RESULT_VARIABLE resultado
  OUTPUT_VARIABLE saida
  ERROR_VARIABLE saida)

# GCC and clang say it each in their words.
string(FIND "${saida}" "${CABECALHO}: No such file or directory" gcc)
string(FIND "${saida}" "'${CABECALHO}' file not found" clang)
if(gcc GREATER -1 OR clang GREATER -1)
  set(ausente TRUE)
else()
  set(ausente FALSE)
endif()

if(ESPERADO STREQUAL "recusado")
  if(resultado EQUAL 0)
    message(FATAL_ERROR "${CABECALHO} compiled with these include folders, and must not:\n${PASTAS}")
  endif()
  if(NOT ausente)
    message(FATAL_ERROR "the compile failed, but not for want of ${CABECALHO}:\n${saida}")
  endif()
  message(STATUS "${CABECALHO} is out of reach, as it must be")
elseif(ESPERADO STREQUAL "aceito")
  if(NOT resultado EQUAL 0)
    message(FATAL_ERROR "${CABECALHO} must compile with these include folders:\n${PASTAS}\n${saida}")
  endif()
  message(STATUS "${CABECALHO} compiles, as it must")
else()
  message(FATAL_ERROR "ESPERADO is \"recusado\" or \"aceito\", not \"${ESPERADO}\"")
endif()
