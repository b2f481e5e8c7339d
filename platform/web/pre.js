// Runs before the show's own JavaScript. SDL 2.26's audio and video code writes through
// Module.printErr, which this Emscripten does not define unless the page did.
if (typeof Module['printErr'] !== 'function') {
  Module['printErr'] = function(text) { console.error(text); };
}
