# The Windows build's programs under Wine (Linux host, cross build), as people use them. Wine runs
# on an X server: test.sh shares one through ZUV_WINE_DISPLAY, otherwise each test starts its own
# (tests/windows/wine_session.sh). The frames are compared with a Linux build of the same source.
if(WIN32)
  set(ZUV_LINUX_BUILD "" CACHE PATH
      "A Linux build of this source (its demo-render draws the reference frames for the tests under Wine)")
  set(wine_tests ${CMAKE_CURRENT_SOURCE_DIR}/windows)

  if(ZUV_LINUX_BUILD)
    foreach(case here elsewhere)
      add_test(NAME wine.frames.${case}
               COMMAND ${wine_tests}/render_frames_test.sh $<TARGET_FILE:demo-render> ${ZUV_LINUX_BUILD} ${case}
               WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
      set_tests_properties(wine.frames.${case} PROPERTIES LABELS wine TIMEOUT 900)
    endforeach()
  else()
    message(STATUS "ZUV_LINUX_BUILD is not set: the frames under Wine are not compared")
  endif()

  # Windows by name on the one X server: one show at a time.
  foreach(case yes no start no-data)
    add_test(NAME wine.demo.${case}
             COMMAND ${wine_tests}/demo_window_test.sh $<TARGET_FILE:demo> ${case}
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(wine.demo.${case} PROPERTIES LABELS wine TIMEOUT 240 RESOURCE_LOCK wine_windows)
  endforeach()

  foreach(case stretch interrupt)
    add_test(NAME wine.video.${case}
             COMMAND ${wine_tests}/render_video_test.sh $<TARGET_FILE:demo-render> ${case}
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(wine.video.${case} PROPERTIES LABELS wine TIMEOUT 600)
  endforeach()
endif()
