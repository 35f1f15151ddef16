# Builds the Windows Installer package from packaging/windows/upgrade-tool.wxs.in with wixl:
#   cmake -DWXS_IN=... -DSTAGE=... -DVERSION=X.Y.Z -DOUT=....msi [-DWIXL=wixl] [-DMSIBUILD=msibuild] -P msi.cmake
# STAGE is the Windows build installed (the programs, README.txt, LICENSE.txt, manuals\),
# VERSION the package's version (the project's; tests pass a lower one to make an older
# package). The .wxs is made with configure_file beside STAGE. wixl has no Environment element
# and no feature conditions, so the install folder's place on the system PATH (the component
# "Path": "[~];[INSTALLDIR]", added on install, taken out on removal) and the condition that
# ADD_TO_PATH=0 leaves the feature "OnPath" out are added to the package with msibuild.
foreach(_var WXS_IN STAGE VERSION OUT)
  if(NOT ${_var})
    message(FATAL_ERROR "msi.cmake: ${_var} is not given")
  endif()
endforeach()
if(NOT WIXL)
  set(WIXL wixl)
endif()
if(NOT MSIBUILD)
  set(MSIBUILD msibuild)
endif()
set(PROJECT_VERSION ${VERSION})
get_filename_component(_out ${OUT} ABSOLUTE)
get_filename_component(_name ${OUT} NAME_WLE)
get_filename_component(_stage_parent ${STAGE} DIRECTORY)
set(_wxs ${_stage_parent}/${_name}.wxs)
configure_file(${WXS_IN} ${_wxs} @ONLY)
file(REMOVE ${_out})
# wixl takes only relative source paths: it runs in the staging folder.
execute_process(COMMAND ${WIXL} -a x64 -D StageDir=. -o ${_out}.tmp ${_wxs}
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "wixl failed (${_status})")
endif()
execute_process(
  COMMAND ${MSIBUILD} ${_out}.tmp
    -q "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)"
    -q "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('PATH', '=-*PATH', '[~];[INSTALLDIR]', 'Path')"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
    -q "CREATE TABLE `Condition` (`Feature_` CHAR(38) NOT NULL, `Level` SHORT NOT NULL, `Condition` CHAR(255) PRIMARY KEY `Feature_`, `Level`)"
    -q "INSERT INTO `Condition` (`Feature_`, `Level`, `Condition`) VALUES ('OnPath', 0, 'ADD_TO_PATH=\"0\"')"
  RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "msibuild failed (${_status})")
endif()
file(RENAME ${_out}.tmp ${_out})
