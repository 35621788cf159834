# The sample model's constant tables: tools/gen_model_tables.py turns the data files of this folder into
# opt_model_tables_gen.cpp in the build tree, compiled into quma_common, and option/opt_value_maps.h under
# QUMA_GENERATED_DIR (set by common/CMakeLists.txt), which declares the value-map arrays that both the value-map
# index and the item table (tools/gen_items.py) point to.
set(QUMA_MODEL_TABLE_GENERATOR ${CMAKE_SOURCE_DIR}/tools/gen_model_tables.py)
# The dialog sources (one file per dialog) feed both this generator and the resource module's (tools/gen_dialogs.py).
file(GLOB QUMA_DIALOG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/dialogs/*.dlg)
set(QUMA_MODEL_TABLE_DATA
  ${CMAKE_CURRENT_SOURCE_DIR}/data/symbols.csv
  ${CMAKE_CURRENT_SOURCE_DIR}/data/enumerators.csv
  ${CMAKE_CURRENT_SOURCE_DIR}/data/resource_ids.csv
  ${CMAKE_CURRENT_SOURCE_DIR}/data/messages.csv
  ${CMAKE_CURRENT_SOURCE_DIR}/data/value_maps.csv
  ${CMAKE_CURRENT_SOURCE_DIR}/data/item_flags.csv
  ${CMAKE_CURRENT_SOURCE_DIR}/data/model_description.csv
  ${CMAKE_CURRENT_SOURCE_DIR}/data/dialogs.csv
  ${QUMA_DIALOG_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/data/resolutions.csv
  ${CMAKE_CURRENT_SOURCE_DIR}/data/custom_media.csv
  ${CMAKE_CURRENT_SOURCE_DIR}/data/items.csv)
set(QUMA_MODEL_TABLE_OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/opt_model_tables_gen.cpp)
set(QUMA_VALUE_MAP_HEADER ${QUMA_GENERATED_DIR}/option/opt_value_maps.h)

add_custom_command(
  OUTPUT ${QUMA_MODEL_TABLE_OUTPUT} ${QUMA_VALUE_MAP_HEADER}
  COMMAND ${Python3_EXECUTABLE} ${QUMA_MODEL_TABLE_GENERATOR}
          --data ${CMAKE_CURRENT_SOURCE_DIR}/data --out ${QUMA_MODEL_TABLE_OUTPUT}
          --header ${QUMA_VALUE_MAP_HEADER}
  DEPENDS ${QUMA_MODEL_TABLE_GENERATOR} ${CMAKE_SOURCE_DIR}/tools/gen_common.py
          ${CMAKE_SOURCE_DIR}/tools/gen_dialogs.py ${QUMA_MODEL_TABLE_DATA}
  COMMENT "Generating the sample model's tables"
  VERBATIM)
target_sources(quma_common PRIVATE ${QUMA_MODEL_TABLE_OUTPUT} ${QUMA_VALUE_MAP_HEADER})

add_test(NAME gen_model_tables_self_test
         COMMAND ${Python3_EXECUTABLE} ${QUMA_MODEL_TABLE_GENERATOR} --self-test)
