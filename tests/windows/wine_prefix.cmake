# Makes the Wine prefix the Windows tests run in, once: `wineboot -i` in
# PREFIX (with WINEDEBUG=-all), then waits for the Wine server to write the
# registry out. A prefix that has its registry is kept.
if(EXISTS ${PREFIX}/system.reg)
  return()
endif()
if(NOT WINEBOOT)
  message(FATAL_ERROR "no wineboot: scripts/windows installs wine64")
endif()
set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{WINEDEBUG} -all)
set(ENV{WINEARCH} win64)
execute_process(COMMAND ${WINEBOOT} -i RESULT_VARIABLE rc)
if(WINESERVER)
  execute_process(COMMAND ${WINESERVER} -w)
endif()
if(NOT rc EQUAL 0 OR NOT EXISTS ${PREFIX}/system.reg)
  message(FATAL_ERROR "wineboot -i failed in ${PREFIX} (${rc})")
endif()
