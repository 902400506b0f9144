# A manual page passes when mandoc -T lint and groff -ww both say nothing.
execute_process(COMMAND ${MANDOC} -T lint -W warning ${PAGE} RESULT_VARIABLE mandoc_status OUTPUT_VARIABLE mandoc_out
                ERROR_VARIABLE mandoc_out)
execute_process(COMMAND ${GROFF} -ww -mandoc -z ${PAGE} RESULT_VARIABLE groff_status OUTPUT_VARIABLE groff_out
                ERROR_VARIABLE groff_out)
if(NOT mandoc_status EQUAL 0 OR NOT mandoc_out STREQUAL "" OR NOT groff_status EQUAL 0 OR NOT groff_out STREQUAL "")
  message(FATAL_ERROR "${PAGE}:\nmandoc -T lint:\n${mandoc_out}\ngroff -ww:\n${groff_out}")
endif()
