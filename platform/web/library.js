// JavaScript the show's libraries need from this Emscripten. SDL 2.26's inline JavaScript calls
// dynCall and autoResumeAudioContext, which Emscripten 3.1.6 leaves out unless something asks for
// them; zuvKeepSdlHelpers is linked in (DEFAULT_LIBRARY_FUNCS_TO_INCLUDE) for its dependencies.
mergeInto(LibraryManager.library, {
  zuvKeepSdlHelpers__deps: ['$dynCall', '$autoResumeAudioContext'],
  zuvKeepSdlHelpers: function() {},
});
