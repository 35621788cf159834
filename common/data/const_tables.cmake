# The option model's larger fixed tables: tools/gen_const_tables.py turns the PJL variable table, its value lists,
# the allowed-value index and the device value maps of this folder into opt_const_tables_gen.cpp in the build
# tree, compiled into quma_common beside common/option/opt_const_tables.cpp. Item names resolve through items.csv.
set(QUMA_CONST_TABLE_GENERATOR ${CMAKE_SOURCE_DIR}/tools/gen_const_tables.py)
set(QUMA_CONST_TABLE_DATA
  ${CMAKE_CURRENT_SOURCE_DIR}/data/items.csv
  ${CMAKE_CURRENT_SOURCE_DIR}/data/pjl_variables.csv
  ${CMAKE_CURRENT_SOURCE_DIR}/data/pjl_values.csv
  ${CMAKE_CURRENT_SOURCE_DIR}/data/allowed_values.csv
  ${CMAKE_CURRENT_SOURCE_DIR}/data/bidi_value_maps.csv)
set(QUMA_CONST_TABLE_OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/opt_const_tables_gen.cpp)

add_custom_command(
  OUTPUT ${QUMA_CONST_TABLE_OUTPUT}
  COMMAND ${Python3_EXECUTABLE} ${QUMA_CONST_TABLE_GENERATOR}
          --data ${CMAKE_CURRENT_SOURCE_DIR}/data --out ${QUMA_CONST_TABLE_OUTPUT}
  DEPENDS ${QUMA_CONST_TABLE_GENERATOR} ${CMAKE_SOURCE_DIR}/tools/gen_common.py ${QUMA_CONST_TABLE_DATA}
  COMMENT "Generating the option model's fixed tables"
  VERBATIM)
target_sources(quma_common PRIVATE ${QUMA_CONST_TABLE_OUTPUT})

add_test(NAME gen_const_tables_self_test
         COMMAND ${Python3_EXECUTABLE} ${QUMA_CONST_TABLE_GENERATOR} --self-test)
