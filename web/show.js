// The show's page: checks the browser and the address, loads demo.js with the Module object it
// expects, asks the question at once (the data loads meanwhile, its bar beside the question), and
// is the show's player: the controls, the keys it hands on to the show, the link to the moment,
// the end screen and every error.
//
// State for people and tests: <html data-state="loading|question|starting|playing|still|ended|error">
// ("starting": answered, the data still on its way; "still": a single frame of ?at=MS),
// data-loaded="1" once the show is ready, data-music-ms (the music clock while the show runs),
// data-paused="1" while paused and, on the canvas, data-drawn="MS" once an ?at= frame is on the
// screen.
'use strict';

(function () {
  // The latest --start the show takes (its end is the program's: ZuvShowLengthMs).
  const ShowEndMs = 122299;
  // How long the controls stay after the last touch, mouse move or key.
  const ControlsIdleMs = 3000;
  const root = document.documentElement;
  const canvas = document.getElementById('canvas');
  const stage = document.getElementById('stage');
  const panels = ['loading', 'question', 'ended', 'error'].map((id) => document.getElementById(id));
  const controls = document.getElementById('controls');
  const seek = document.getElementById('seek');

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
    controls.hidden = true;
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
          if (seen.has('t')) throw new Error('The address gives both t and start: one of them, please.');
          args.push('--start', wholeNumber(name, value, 0, ShowEndMs, `a whole number of milliseconds from 0 to ${ShowEndMs}`));
          break;
        case 't': {
          // The media fragment's form in the query: seconds, whole or with a fraction.
          if (!/^[0-9]{1,6}(\.[0-9]{1,3})?$/.test(value) || Number(value) * 1000 > ShowEndMs) {
            throw new Error(`The address gives t=${value}, but t takes seconds from 0 to ${ShowEndMs / 1000}.`);
          }
          if (seen.has('start')) throw new Error('The address gives both t and start: one of them, please.');
          args.push('--start', String(Math.round(Number(value) * 1000)));
          break;
        }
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
    return {args, at, loop: args.includes('--loop'), mute: args.includes('--mute')};
  }

  // #t=SECONDS (a media fragment, as a video's address takes it): where the show starts, unless
  // the query says so itself. Anything else in the fragment is left alone.
  function startFromFragment(hash, command) {
    const m = /(?:^#|&)t=(?:npt:)?([0-9]{1,6}(?:\.[0-9]{1,3})?)(?:&|$)/.exec(hash || '');
    if (!m || command.at !== null || command.args.includes('--start')) return;
    const ms = Math.min(ShowEndMs, Math.round(Number(m[1]) * 1000));
    command.args.push('--start', String(ms));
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
    const sound = window.Module && window.Module.zuvSound;
    if (sound && sound.context) audioContexts.add(sound.context);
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
        // A phone held upright turns the show sideways, where the browser allows it.
        if (screen.orientation && screen.orientation.lock) screen.orientation.lock('landscape').catch(() => {});
      }, (e) => console.warn('show.js: fullscreen was refused:', e));
    }
  }

  function leaveFullscreen() {
    if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
    if (screen.orientation && screen.orientation.unlock) {
      try { screen.orientation.unlock(); } catch (e) { /* not locked */ }
    }
    const element = document.fullscreenElement || document.webkitFullscreenElement;
    if (!element) return;
    const exit = document.exitFullscreen || document.webkitExitFullscreen;
    const done = exit && exit.call(document);
    if (done && done.catch) done.catch(() => {});
  }

  function toggleFullscreen() {
    if (document.fullscreenElement || document.webkitFullscreenElement) leaveFullscreen();
    else enterFullscreen();
  }

  // --- The show's exports -----------------------------------------------------------------------

  // Calls the show's export NAME when the show is there; false (nothing done) before or after it.
  function call(name, ...args) {
    const M = window.Module;
    if (!M || typeof M['_' + name] !== 'function') return undefined;
    try {
      return M['_' + name](...args);
    } catch (e) {
      return undefined;  // the runtime is gone (the show exited)
    }
  }

  let loaded = false;       // the show is ready (its 'ready' event came)
  let answeredYes = null;   // the question's answer while the data was still on its way
  let endedBy = null;       // 'end' or 'escape' while the end screen is up
  let lengthMs = ShowEndMs + 1;
  let chapters = [];        // [{start, end}] in ms, from the show's scenes
  let paused = false;
  let muted = false;
  let looping = false;
  let lastHeardMs = 0;

  function heardMs() {
    const ms = call('ZuvHeardMs');
    return typeof ms === 'number' && isFinite(ms) ? ms : lastHeardMs;
  }

  // --- The link to the moment -------------------------------------------------------------------

  // The page's address for the music at MS: #t=SECONDS, the query without its start or t.
  function linkAt(ms) {
    const url = new URL(location.href);
    url.searchParams.delete('start');
    url.searchParams.delete('t');
    url.hash = 't=' + (Math.max(0, ms) / 1000).toFixed(1).replace(/\.0$/, '');
    return url.toString();
  }

  function followInAddress() {
    try {
      history.replaceState(null, '', linkAt(heardMs()));
    } catch (e) {
      // A browser that refuses (too many calls, a sandbox): the address stays as it was.
    }
  }

  // --- Keys: the show's own keys handed on to it, the page's for its controls ---------------------

  // Windows virtual-key codes, as the desktop's window gives them to the show.
  const ShowKeys = {Escape: 0x1b, ' ': 0x20, m: 0x4d, M: 0x4d, n: 0x4e, N: 0x4e};

  function isControl(element) {
    return !!element && element !== document.body && /^(BUTTON|INPUT|A|SELECT)$/.test(element.tagName);
  }

  document.addEventListener('keydown', (event) => {
    // F1 is the page's: fullscreen can only be requested from the page's own key event.
    if (event.key === 'F1' || event.code === 'F1') {
      event.preventDefault();
      if (state === 'playing' || state === 'still') toggleFullscreen();
      return;
    }
    if (state !== 'playing') return;
    wakeControls();
    const onControl = isControl(document.activeElement);
    // Enter and Space work the focused control; arrows move the focused slider.
    if (onControl && (event.key === 'Enter' || event.key === ' ')) return;
    if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
      if (onControl && document.activeElement === seek) return;
      event.preventDefault();
      seekTo(heardMs() + (event.key === 'ArrowLeft' ? -5000 : 5000));
      return;
    }
    const key = ShowKeys[event.key];
    if (key === undefined || event.ctrlKey || event.altKey || event.metaKey) return;
    event.preventDefault();
    call('ZuvKey', key, 1);
  }, true);

  document.addEventListener('keyup', (event) => {
    const key = ShowKeys[event.key];
    if (key !== undefined) call('ZuvKey', key, 0);
  }, true);

  // --- The player's controls --------------------------------------------------------------------

  let idleTimer = 0;

  function wakeControls() {
    if (state !== 'playing') return;
    controls.classList.remove('idle');
    root.dataset.idle = '0';
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => {
      controls.classList.add('idle');
      root.dataset.idle = '1';
    }, ControlsIdleMs);
  }

  for (const type of ['pointermove', 'pointerdown', 'touchstart', 'wheel']) {
    document.addEventListener(type, wakeControls, {passive: true, capture: true});
  }
  controls.addEventListener('focusin', wakeControls);

  function minutes(ms) {
    const s = Math.max(0, Math.floor(ms / 1000));
    return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
  }

  function chapterAt(ms) {
    for (let i = chapters.length - 1; i >= 0; --i) if (ms >= chapters[i].start) return i;
    return 0;
  }

  function seekTo(ms) {
    const target = Math.max(0, Math.min(lengthMs - 1, ms));
    call('ZuvSeek', target);
    lastHeardMs = target;
    seek.value = String(Math.round(target));
    // The address follows once the show is there.
    setTimeout(followInAddress, 100);
  }

  function setPaused(next) {
    call('ZuvSetPaused', next ? 1 : 0);
  }

  document.getElementById('play').addEventListener('click', () => setPaused(!paused));
  document.getElementById('end').addEventListener('click', () => call('ZuvEnd'));
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  const muteButton = document.getElementById('mute');
  muteButton.addEventListener('click', () => {
    muted = !muted;
    call('ZuvSetMuted', muted ? 1 : 0);
    muteButton.setAttribute('aria-pressed', String(muted));
    muteButton.textContent = muted ? 'Unmute' : 'Mute';
  });
  const loopButton = document.getElementById('loop');
  function showLoop() {
    loopButton.setAttribute('aria-pressed', String(looping));
  }
  loopButton.addEventListener('click', () => {
    looping = !looping;
    call('ZuvSetLoop', looping ? 1 : 0);
    showLoop();
  });
  document.getElementById('copy').addEventListener('click', () => {
    const link = linkAt(heardMs());
    const done = () => tell('The link to this moment is copied.');
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(link).then(done, () => tell('Copy this link: ' + link));
    } else {
      tell('Copy this link: ' + link);
    }
  });

  let dragging = false;
  seek.addEventListener('input', () => {
    dragging = true;
    showTime(Number(seek.value));
  });
  seek.addEventListener('change', () => {
    dragging = false;
    seekTo(Number(seek.value));
  });
  seek.addEventListener('keydown', (event) => {
    // Page Up and Page Down go from scene to scene.
    if (event.key !== 'PageUp' && event.key !== 'PageDown') return;
    event.preventDefault();
    event.stopPropagation();
    const i = chapterAt(heardMs());
    const next = event.key === 'PageDown' ? Math.min(chapters.length - 1, i + 1) :
      (heardMs() - chapters[i].start > 2000 ? i : Math.max(0, i - 1));
    if (chapters[next]) seekTo(chapters[next].start);
  });

  let toldTimer = 0;
  function tell(text) {
    const note = document.getElementById('told');
    note.textContent = text;
    note.hidden = false;
    clearTimeout(toldTimer);
    toldTimer = setTimeout(() => { note.hidden = true; }, 4000);
  }

  function showTime(ms) {
    const chapter = chapters.length ? `, scene ${chapterAt(ms) + 1} of ${chapters.length}` : '';
    document.getElementById('time').textContent = `${minutes(ms)} / ${minutes(lengthMs)}`;
    seek.setAttribute('aria-valuetext', `${minutes(ms)} of ${minutes(lengthMs)}${chapter}`);
  }

  function readChapters() {
    const length = call('ZuvShowLengthMs');
    if (typeof length === 'number' && length > 0) lengthMs = length;
    seek.max = String(lengthMs);
    const text = window.Module && window.Module.UTF8ToString ? window.Module.UTF8ToString(call('ZuvChapters')) : '';
    chapters = text.split(';').filter(Boolean).map((pair) => {
      const [start, end] = pair.split(' ').map(Number);
      return {start, end};
    });
    const marks = document.getElementById('chapters');
    marks.textContent = '';
    for (const c of chapters.slice(1)) {
      const tick = document.createElement('span');
      tick.style.left = `${(100 * c.start / lengthMs).toFixed(2)}%`;
      marks.appendChild(tick);
    }
  }

  // Each animation frame: the controls, the address and the Media Session follow the show.
  function followShow() {
    if (state === 'playing') {
      const ms = heardMs();
      lastHeardMs = ms;
      const music = call('ZuvMusicTimeMs');
      if (typeof music === 'number') root.dataset.musicMs = String(Math.round(music));
      const nowPaused = call('ZuvPaused') === 1;
      if (nowPaused !== paused) {
        paused = nowPaused;
        root.dataset.paused = paused ? '1' : '0';
        const play = document.getElementById('play');
        play.textContent = paused ? 'Play' : 'Pause';
        play.setAttribute('aria-label', paused ? 'Play' : 'Pause');
        if (paused) followInAddress();
        keepAwake(!paused);
        if (navigator.mediaSession) navigator.mediaSession.playbackState = paused ? 'paused' : 'playing';
        wakeControls();
      }
      if (!dragging) {
        seek.value = String(Math.round(ms));
        showTime(ms);
      }
    }
    requestAnimationFrame(followShow);
  }

  // --- Phones and the screen: the portrait hint, Wake Lock, the Media Session --------------------

  const portrait = window.matchMedia('(orientation: portrait) and (pointer: coarse)');
  function showTurnHint() {
    document.getElementById('turn').hidden = !(state === 'playing' && portrait.matches);
  }
  if (portrait.addEventListener) portrait.addEventListener('change', showTurnHint);

  let wakeLock = null;
  function keepAwake(on) {
    if (!('wakeLock' in navigator)) return;
    if (on && !wakeLock && document.visibilityState === 'visible') {
      navigator.wakeLock.request('screen').then((lock) => {
        wakeLock = lock;
        lock.addEventListener('release', () => { if (wakeLock === lock) wakeLock = null; });
      }, () => {});
    } else if (!on && wakeLock) {
      const lock = wakeLock;
      wakeLock = null;
      lock.release().catch(() => {});
    }
  }
  // The browser lets the lock go when the page is hidden: taken again when it comes back.
  document.addEventListener('visibilitychange', () => keepAwake(state === 'playing' && !paused));

  function setUpMediaSession() {
    const session = navigator.mediaSession;
    if (!session) return;
    try {
      if (typeof MediaMetadata === 'function') {
        session.metadata = new MediaMetadata({title: 'ZUV', artist: 'a real-time music show'});
      }
      const handlers = {
        play: () => setPaused(false),
        pause: () => setPaused(true),
        seekbackward: (d) => seekTo(heardMs() - 1000 * ((d && d.seekOffset) || 5)),
        seekforward: (d) => seekTo(heardMs() + 1000 * ((d && d.seekOffset) || 5)),
        seekto: (d) => d && typeof d.seekTime === 'number' && seekTo(1000 * d.seekTime),
        stop: () => call('ZuvEnd'),
      };
      for (const [action, handler] of Object.entries(handlers)) {
        try { session.setActionHandler(action, handler); } catch (e) { /* not offered here */ }
      }
    } catch (e) {
      // No Media Session: the page's own controls remain.
    }
  }

  // --- The question ---------------------------------------------------------------------------

  // The show begins: the question answered and the data in.
  function begin(yes) {
    resumeSound();
    setState('playing');
    showPanel(null);
    controls.hidden = false;
    canvas.hidden = false;
    showTurnHint();
    setUpMediaSession();
    keepAwake(true);
    wakeControls();
    try {
      window.Module._ZuvAnswer();
    } catch (e) {
      showError(describeFailure(e && e.message ? e.message : e));
    }
  }

  function answer(yes) {
    if (state !== 'question') return;
    // Sound and fullscreen are allowed from the click alone: both are asked for now.
    resumeSound();
    if (yes) enterFullscreen();
    if (document.activeElement && document.activeElement.blur) document.activeElement.blur();
    if (loaded) {
      begin(yes);
    } else {
      answeredYes = yes;
      setState('starting');
      showPanel('loading');
    }
  }

  document.getElementById('yes').addEventListener('click', () => answer(true));
  document.getElementById('no').addEventListener('click', () => answer(false));

  // The end screen: from the start again, or on from where the show was ended.
  function playOn(fromStart) {
    if (state !== 'ended') return;
    endedBy = null;
    setState('playing');
    showPanel(null);
    canvas.hidden = false;
    controls.hidden = false;
    call('ZuvContinue', fromStart ? 1 : 0);
    keepAwake(true);
    wakeControls();
  }
  document.getElementById('again').addEventListener('click', () => playOn(true));
  document.getElementById('continue').addEventListener('click', () => playOn(false));

  // --- Events from the show -------------------------------------------------------------------

  let atMode = false;

  function onShowEvent(name, detail) {
    switch (name) {
      case 'ready':
        loaded = true;
        root.dataset.loaded = '1';
        readChapters();
        if (atMode) {
          if (state !== 'loading') return;
          setState('still');
          showPanel(null);
        } else if (state === 'starting') {
          begin(answeredYes);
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
        endedBy = String(detail || 'end');
        setState('ended');
        canvas.hidden = true;
        controls.hidden = true;
        keepAwake(false);
        document.getElementById('turn').hidden = true;
        document.getElementById('muted').hidden = true;
        // "Continue" only where there is more of the show to see.
        document.getElementById('continue').hidden = endedBy !== 'escape';
        followInAddress();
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

  // Every loading bar on the page (the question's and the one shown after an early answer).
  const barFills = [...document.querySelectorAll('.bar-fill')];
  const loadingTexts = [...document.querySelectorAll('.loading-text')];
  let totalDependencies = 0;

  function setStatus(text) {
    if (loaded) return;
    const m = /\(([0-9]+)\/([0-9]+)\)/.exec(text || '');
    let width = null, line = null;
    if (/^Downloading/.test(text || '') && m && Number(m[2]) > 0) {
      const share = Math.min(1, Number(m[1]) / Number(m[2]));
      width = `${(share * 100).toFixed(1)}%`;
      line = `Loading the show\u2026 ${(Number(m[1]) / 1e6).toFixed(1)} of ${(Number(m[2]) / 1e6).toFixed(1)} MB`;
    } else if (!text) {
      width = '100%';
      line = 'Preparing the show\u2026';
    }
    if (width === null) return;
    for (const f of barFills) f.style.width = width;
    for (const t of loadingTexts) t.textContent = line;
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
      showError(e.message + '\nThe show knows start, t, loop, mute, reduce-flashing, size, av-offset and at.');
      return;
    }
    if (!checkWebGL2()) {
      showError('This show needs WebGL 2, which this browser does not offer (or has turned off). ' +
                'A current Firefox, Chrome, Edge or Safari with hardware acceleration allowed plays it.');
      return;
    }
    startFromFragment(location.hash, command);
    atMode = command.at !== null;
    looping = command.loop;
    loopButton.setAttribute('aria-pressed', String(looping));
    if (command.mute) {
      // The show plays without any sound output: nothing to turn on.
      muted = true;
      muteButton.disabled = true;
      muteButton.textContent = 'Muted';
    }
    // The question at once, the data loading beside it; a single frame (?at=) shows the bar alone.
    if (atMode) {
      showPanel('loading');
    } else {
      setState('question');
      showPanel('question');
    }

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
    requestAnimationFrame(followShow);
  }

  start();
})();
