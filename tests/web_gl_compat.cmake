# The web build's OpenGL compatibility (platform/web/gl_compat.cpp), as plain logic: built here
# for the native build's tests, in the web build into its platform layer.
if(NOT WIN32)
  add_library(demo_web_gl_compat STATIC ${CMAKE_SOURCE_DIR}/platform/web/gl_compat.cpp)
  target_link_libraries(demo_web_gl_compat PUBLIC demo_platform)
  demo_add_test(web_gl_compat_test SOURCES web_gl_compat_test.cpp LIBS demo_web_gl_compat LABELS platform)
endif()
