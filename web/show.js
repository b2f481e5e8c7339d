// The show's page: checks the browser and the address, loads demo.js with the Module object it
// expects, asks the question, and shows the loading bar, the end and every error.
//
// State for people and tests: <html data-state="loading|question|playing|still|ended|error">
// ("still": a single frame of ?at=MS), data-music-ms (the music clock while the show runs) and,
// on the canvas, data-drawn="MS" once an ?at= frame is on the screen.
'use strict';

(function () {
  const ShowEndMs = 122299;
  const root = document.documentElement;
  const canvas = document.getElementById('canvas');
  const stage = document.getElementById('stage');
  const panels = ['loading', 'question', 'ended', 'error'].map((id) => document.getElementById(id));

  let state = 'loading';
  const keptMessages = []; // the show's own "demo: ..." lines from printErr
  const failedFiles = new Map(); // file name -> what the server answered
  const audioContexts = new Set();

  function setState(next) {
    state = next;
    root.dataset.state = next;
  }

  function showPanel(id) {
    for (const p of panels) p.hidden = p.id !== id;
  }

  function showError(text) {
    if (state === 'error') return;
    setState('error');
    leaveFullscreen();
    canvas.hidden = true;
    document.getElementById('error-text').textContent = text;
    showPanel('error');
  }

  // --- The address: ?start=77000&loop&mute&size=1920x1080&av-offset=40, ?at=45500&size=800x600 ---

  function wholeNumber(name, value, low, high, what) {
    if (!/^-?[0-9]{1,7}$/.test(value) || Number(value) < low || Number(value) > high) {
      throw new Error(`The address gives ${name}=${value}, but ${name} takes ${what}.`);
    }
    return String(Number(value));
  }

  function flag(name, value) {
    const v = value.toLowerCase();
    if (v === '' || v === '1' || v === 'true' || v === 'yes' || v === 'on') return true;
    if (v === '0' || v === 'false' || v === 'no' || v === 'off') return false;
    throw new Error(`The address gives ${name}=${value}, but ${name} is on or off (just "${name}", or ${name}=0).`);
  }

  // The desktop command line for the address's parameters, each checked here; throws with a
  // message a person can act on.
  function argumentsFromAddress(search) {
    const params = new URLSearchParams(search);
    const seen = new Set();
    const args = ['--windowed'];
    let at = null;
    for (const [name, value] of params) {
      if (seen.has(name)) throw new Error(`The address gives ${name} more than once.`);
      seen.add(name);
      switch (name) {
        case 'start':
          args.push('--start', wholeNumber(name, value, 0, ShowEndMs, `a whole number of milliseconds from 0 to ${ShowEndMs}`));
          break;
        case 'at':
          at = wholeNumber(name, value, 0, 3600000, 'a whole number of milliseconds from 0 to 3600000');
          args.push('--at', at);
          break;
        case 'av-offset':
          args.push('--av-offset', wholeNumber(name, value, -1000, 1000, 'a whole number of milliseconds from -1000 to 1000'));
          break;
        case 'size': {
          const m = /^([0-9]{1,5})x([0-9]{1,5})$/.exec(value);
          if (value !== 'native' && (!m || Number(m[1]) < 1 || Number(m[2]) < 1 ||
                                     Number(m[1]) > 8192 || Number(m[2]) > 8192)) {
            throw new Error(`The address gives size=${value}, but size takes WIDTHxHEIGHT (such as 1920x1080, ` +
                            'at most 8192 on a side) or native.');
          }
          args.push('--size', value === 'native' ? 'native' : `${Number(m[1])}x${Number(m[2])}`);
          break;
        }
        case 'loop':
        case 'mute':
        case 'reduce-flashing':
          if (flag(name, value)) args.push('--' + name);
          break;
        default:
          // Other parameters (a link tracker's, say) are not the show's: left alone.
          console.warn(`show.js: the address parameter "${name}" is not one of the show's; ignored`);
      }
    }
    return {args, at};
  }

  // --- Files that do not load: named in the message --------------------------------------------

  function fileName(url) {
    try {
      return new URL(url, location.href).pathname.split('/').pop() || String(url);
    } catch (e) {
      return String(url);
    }
  }

  function noteResponse(url, status, statusText) {
    if (status >= 400) failedFiles.set(fileName(url), `${status} ${statusText || ''}`.trim());
  }

  const originalFetch = window.fetch;
  if (originalFetch) {
    window.fetch = function (input, init) {
      const url = typeof input === 'string' ? input : (input && input.url) || String(input);
      return originalFetch.call(this, input, init).then((response) => {
        noteResponse(url, response.status, response.statusText);
        return response;
      }, (error) => {
        failedFiles.set(fileName(url), 'no answer from the server');
        throw error;
      });
    };
  }
  const originalOpen = XMLHttpRequest.prototype.open;
  XMLHttpRequest.prototype.open = function (method, url) {
    this.addEventListener('load', () => noteResponse(url, this.status, this.statusText));
    this.addEventListener('error', () => failedFiles.set(fileName(url), 'no answer from the server'));
    return originalOpen.apply(this, arguments);
  };

  function describeFailure(what) {
    if (failedFiles.size) {
      const list = [...failedFiles].map(([name, why]) => `${name} (${why})`).join(', ');
      return `A file of the show could not be loaded from the server: ${list}. ` +
             'Serve the whole site folder with its demo.js, demo.wasm and demo.data together.';
    }
    const text = String(what || '');
    const file = /demo\.(data|wasm|js)/.exec(text);
    if (file) {
      return `A file of the show could not be loaded from the server: ${file[0]}. ` +
             `Serve the whole site folder with its demo.js, demo.wasm and demo.data together.\n(${text})`;
    }
    const kept = keptMessages.length ? '\n' + keptMessages.join('\n') : '';
    return `The show stopped: ${text || 'an unknown error'}.${kept}`;
  }

  // --- Sound: every AudioContext the page knows is resumed by the click ------------------------

  for (const name of ['AudioContext', 'webkitAudioContext']) {
    const Original = window[name];
    if (typeof Original !== 'function') continue;
    const Tracked = class extends Original {
      constructor(...a) {
        super(...a);
        audioContexts.add(this);
      }
    };
    window[name] = Tracked;
  }

  function resumeSound() {
    const sdl = window.Module && window.Module.SDL2;
    if (sdl && sdl.audioContext) audioContexts.add(sdl.audioContext);
    for (const context of audioContexts) {
      if (context.state !== 'running' && context.state !== 'closed') {
        context.resume().catch((e) => console.warn('show.js: the sound could not be resumed:', e));
      }
    }
  }

  // --- Fullscreen: requested from the page's own events -----------------------------------------

  function enterFullscreen() {
    const request = stage.requestFullscreen || stage.webkitRequestFullscreen;
    if (!request) return;
    const done = request.call(stage);
    if (done && done.then) {
      done.then(() => {
        // Escape then reaches the show (which ends on it) instead of only leaving fullscreen.
        if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(['Escape']).catch(() => {});
      }, (e) => console.warn('show.js: fullscreen was refused:', e));
    }
  }

  function leaveFullscreen() {
    if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
    const element = document.fullscreenElement || document.webkitFullscreenElement;
    if (!element) return;
    const exit = document.exitFullscreen || document.webkitExitFullscreen;
    const done = exit && exit.call(document);
    if (done && done.catch) done.catch(() => {});
  }

  document.addEventListener('keydown', (event) => {
    // F1 is the page's: fullscreen can only be requested from the page's own key event. Every
    // other key goes on to the show (Escape, M, N, Space through SDL).
    if (event.key !== 'F1' && event.code !== 'F1') return;
    event.preventDefault();
    if (state !== 'playing' && state !== 'still') return;
    if (document.fullscreenElement || document.webkitFullscreenElement) leaveFullscreen();
    else enterFullscreen();
  }, true);

  // --- The question ---------------------------------------------------------------------------

  function answer(yes) {
    if (state !== 'question') return;
    resumeSound();
    if (yes) enterFullscreen();
    setState('playing');
    showPanel(null);
    document.activeElement && document.activeElement.blur && document.activeElement.blur();
    canvas.focus();
    try {
      window.Module._ZuvAnswer();
    } catch (e) {
      showError(describeFailure(e && e.message ? e.message : e));
    }
  }

  document.getElementById('yes').addEventListener('click', () => answer(true));
  document.getElementById('no').addEventListener('click', () => answer(false));
  document.getElementById('again').addEventListener('click', () => location.reload());

  // --- Events from the show -------------------------------------------------------------------

  let atMode = false;

  function onShowEvent(name, detail) {
    switch (name) {
      case 'ready':
        if (state !== 'loading') return;
        if (atMode) {
          setState('still');
          showPanel(null);
        } else {
          setState('question');
          showPanel('question');
        }
        break;
      case 'started':
        root.dataset.started = '1';
        break;
      case 'drawn':
        canvas.dataset.drawn = String(detail);
        break;
      case 'muted': {
        const note = document.getElementById('muted');
        note.textContent = 'The show plays without sound: the browser did not let it start the sound' +
                           (detail ? ` (${detail})` : '') + '.';
        note.hidden = false;
        break;
      }
      case 'ended':
        if (state === 'error' || state === 'ended') return;
        leaveFullscreen();
        setState('ended');
        canvas.hidden = true;
        document.getElementById('muted').hidden = true;
        showPanel('ended');
        break;
      case 'error':
        showError(String(detail || 'The show stopped with an error.'));
        break;
      default:
        console.warn('show.js: unknown event from the show:', name, detail);
    }
  }

  // --- Loading --------------------------------------------------------------------------------

  const barFill = document.getElementById('bar-fill');
  const loadingText = document.getElementById('loading-text');
  let totalDependencies = 0;

  function setStatus(text) {
    if (state !== 'loading') return;
    const m = /\(([0-9]+)\/([0-9]+)\)/.exec(text || '');
    if (/^Downloading/.test(text || '') && m && Number(m[2]) > 0) {
      const share = Math.min(1, Number(m[1]) / Number(m[2]));
      barFill.style.width = `${(share * 100).toFixed(1)}%`;
      loadingText.textContent = `Loading the show\u2026 ${(Number(m[1]) / 1e6).toFixed(1)} of ` +
                                `${(Number(m[2]) / 1e6).toFixed(1)} MB`;
    } else if (!text) {
      barFill.style.width = '100%';
      loadingText.textContent = 'Preparing the show\u2026';
    }
  }

  function monitorRunDependencies(left) {
    totalDependencies = Math.max(totalDependencies, left);
    if (!left) setStatus('');
  }

  function checkWebGL2() {
    try {
      const probe = document.createElement('canvas');
      return !!(window.WebGL2RenderingContext && probe.getContext('webgl2'));
    } catch (e) {
      return false;
    }
  }

  function trackMusicClock() {
    const M = window.Module;
    if (state === 'playing' && M && typeof M._ZuvMusicTimeMs === 'function') {
      try {
        root.dataset.musicMs = String(Math.round(M._ZuvMusicTimeMs()));
      } catch (e) {
        // The runtime is gone (the show exited): the last figure stays.
      }
    }
    requestAnimationFrame(trackMusicClock);
  }

  function start() {
    if (location.protocol === 'file:') {
      showError('The show cannot play from a file opened in the browser: serve its folder with any ' +
                'static web server (for example "python3 -m http.server" in that folder) and open the ' +
                'address it prints.');
      return;
    }
    let command;
    try {
      command = argumentsFromAddress(location.search);
    } catch (e) {
      showError(e.message + '\nThe show knows start, loop, mute, size, av-offset and at.');
      return;
    }
    if (!checkWebGL2()) {
      showError('This show needs WebGL 2, which this browser does not offer (or has turned off). ' +
                'A current Firefox, Chrome, Edge or Safari with hardware acceleration allowed plays it.');
      return;
    }
    atMode = command.at !== null;

    window.Module = {
      canvas,
      arguments: command.args,
      print: (text) => console.log(text),
      printErr: (text) => {
        console.error(text);
        if (/^demo: /.test(text)) keptMessages.push(text);
      },
      setStatus,
      monitorRunDependencies,
      zuvEvent: onShowEvent,
      onAbort: (what) => { if (state !== 'ended') showError(describeFailure(what)); },
      onExit: (status) => {
        if (status !== 0) showError(describeFailure(`the show exited with status ${status}`));
        else onShowEvent('ended', 'exit');
      },
    };

    window.addEventListener('error', (event) => {
      if (state === 'ended') return;
      showError(describeFailure(event.message || (event.error && event.error.message)));
    });
    window.addEventListener('unhandledrejection', (event) => {
      if (state === 'ended') return;
      const reason = event.reason;
      showError(describeFailure(reason && reason.message ? reason.message : reason));
    });

    const script = document.createElement('script');
    script.src = 'demo.js';
    script.async = true;
    script.onerror = () => {
      failedFiles.set('demo.js', failedFiles.get('demo.js') || 'not found or not readable');
      showError(describeFailure('demo.js'));
    };
    document.body.appendChild(script);
    requestAnimationFrame(trackMusicClock);
  }

  start();
})();
