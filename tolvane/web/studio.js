// The studio page: it sends quantara's option arguments and draws what the program computes.
const token = new URL(import.meta.url).searchParams.get('token');
const $ = (id) => document.getElementById(id);

const PALETTE = ['000000', '182436', '00e5ff', 'ffffff', 'ffb000', '6080a0', 'ff3344', '00e676',
  '001a66', '8020a0', '8a5020', '4080ff', 'ff7000', '50d040', 'ff9090', 'ffff40'];

const STOPPED = 'The studio has stopped: start tolvane studio again and open the address it prints';

const state = {
  source: null,     // {picture: name} or {upload: id}
  label: '',        // the picture's file name
  crop: null,       // the drawn crop in upright pixels, or null
  cropAsDrawn: null, // the crop as last drawn, moved or resized: a new target reshapes this one
  upright: null,    // {width, height} of the upright picture
  window: null,     // the window quantara used, from the last answer
  dragging: false,  // while the window is dragged, the page draws the crop it sends
  sourceKey: '',    // the source picture shown: which one, turned or not, which decoding
  size: null,       // {width, height} of the last result
  project: null,    // the Tolvanefile: {file, exists, problem, lines}
  kept: new Map(),  // for each picture with a line: {baseline, command, shot} (see keepPicture)
  offer: undefined, // whether the user took the offer to start a Tolvanefile, once asked
};

function showError(message) {
  $('error').textContent = message;
  $('error').title = message;
}

async function request(method, path, params, body, binary = false) {
  const query = new URLSearchParams();
  for (const [key, value] of params) query.append(key, value);
  let response;
  try {
    response = await fetch(`${path}?${query}`, { method, body, headers: { 'X-Studio-Token': token } });
  } catch {
    throw new Error(STOPPED);
  }
  if (!response.ok) {
    const error = new Error((await response.text()) || `${response.status} ${response.statusText}`);
    error.status = response.status;
    throw error;
  }
  return binary ? response.arrayBuffer() : response.json();
}

function sourceParams() {
  return state.source.upload !== undefined ? [['upload', state.source.upload]] : [['picture', state.source.picture]];
}

const value = (id) => $(id).value.trim();
const number = (id) => Number(value(id));

// ---- The fields, checked before anything is sent ----

// Each field: where its message goes, its words, and the rule it must meet.
const FIELDS = {
  width: { slot: 'target-error', name: 'Width', whole: true, low: 1, high: 4096 },
  height: { slot: 'target-error', name: 'Height', whole: true, low: 1, high: 4096 },
  border: { slot: 'target-error', name: 'Border index', whole: true, low: 0, high: 15 },
  'focus-x': { slot: 'framing-error', name: 'Focus X', low: 0, high: 1 },
  'focus-y': { slot: 'framing-error', name: 'Focus Y', low: 0, high: 1 },
  brightness: { slot: 'colours-error', name: 'Brightness %', low: 0 },
  contrast: { slot: 'colours-error', name: 'Contrast %', low: 0 },
  saturation: { slot: 'colours-error', name: 'Saturation %', low: 0 },
  gamma: { slot: 'colours-error', name: 'Gamma', above: 0, high: 10 },
  threshold: { slot: 'transparency-error', name: 'Threshold', whole: true, low: 0, high: 255 },
};
// The option of quantara's each field sets, for its messages.
const OPTION_FIELDS = { '--brightness': 'brightness', '--contrast': 'contrast', '--saturation': 'saturation',
  '--gamma': 'gamma', '--threshold': 'threshold', '--border': 'border', '--focus': 'focus-x' };

function fieldProblem(id) {
  const field = FIELDS[id];
  if ($(id).disabled) return '';
  const text = value(id);
  if (text === '' && $(id).validity.badInput) return `${field.name} must be a number`;
  if (text === '') return `${field.name} is empty`;
  const n = Number(text);
  const range = field.above !== undefined ? `above ${field.above}${field.high !== undefined ? ` and at most ${field.high}` : ''}`
    : field.high !== undefined ? `from ${field.low} to ${field.high}` : `${field.low} or more`;
  const kind = field.whole ? 'a whole number' : 'a number';
  if (!Number.isFinite(n) || (field.whole && !Number.isInteger(n)) || (field.low !== undefined && n < field.low) ||
      (field.high !== undefined && n > field.high) || (field.above !== undefined && n <= field.above)) {
    return `${field.name} must be ${kind} ${range}`;
  }
  return '';
}

function clearFieldErrors() {
  for (const id of Object.keys(FIELDS)) $(id).removeAttribute('aria-invalid');
  for (const slot of document.querySelectorAll('.field-error')) slot.textContent = '';
}

function markField(id, message) {
  $(id).setAttribute('aria-invalid', 'true');
  const slot = $(FIELDS[id].slot);
  if (!slot.textContent) slot.textContent = message;
}

// Whether every field holds a value quantara takes; the first problem of each group is shown.
function checkFields() {
  clearFieldErrors();
  let good = true;
  for (const id of Object.keys(FIELDS)) {
    const problem = fieldProblem(id);
    if (problem) {
      markField(id, problem);
      good = false;
    }
  }
  return good;
}

// A message of quantara's about one option goes beside the field that sets it.
function fieldOfMessage(message) {
  for (const [option, id] of Object.entries(OPTION_FIELDS)) {
    if (message.includes(`'${option}'`) || message.includes(`${option} `)) return id;
  }
  if (/target/i.test(message)) return 'width';
  return null;
}

// The arguments that follow "quantara <input> <output.pix>": defaults are left out.
function quantaraArguments() {
  const args = [value('width'), value('height')];
  const fit = $('fit').checked;
  if (value('dither') !== 'none') args.push('--dither-mode', value('dither'));
  if (value('key') !== 'alpha') args.push('--transparent', value('key'));
  if (value('threshold') !== '10') args.push('--threshold', value('threshold'));
  if (value('scaling') === 'nearest') args.push('--nearest');
  if (!$('orient').checked) args.push('--no-orient');
  if (state.crop) {
    const c = state.crop;
    args.push('--crop', `${c.x},${c.y},${c.width},${c.height}`);
  } else if (value('gravity') !== 'centre' && !$('use-focus').checked) {
    args.push('--gravity', value('gravity'));
  }
  if ($('use-focus').checked) args.push('--focus', `${value('focus-x')},${value('focus-y')}`);
  if (fit) {
    args.push('--fit');
    if (value('border') !== '0') args.push('--border', value('border'));
  }
  for (const tone of ['brightness', 'contrast', 'saturation']) {
    if (number(tone) !== 100) args.push(`--${tone}`, value(tone));
  }
  if (number('gamma') !== 1) args.push('--gamma', value('gamma'));
  return args;
}

// The arguments as numbered keys, which keep equal values apart.
const argumentParams = () => quantaraArguments().map((a, i) => [`a${i}`, a]);

function showGravityNote() {
  const note = $('use-focus').checked ? 'overridden by the focus point'
    : state.crop ? 'overridden by the drawn crop' : '';
  $('gravity-note').textContent = note;
  $('gravity').disabled = Boolean(note);
}

// ---- Drawing the answer ----

function paint(canvas, width, height, rgba) {
  canvas.width = width;
  canvas.height = height;
  canvas.getContext('2d').putImageData(new ImageData(rgba, width, height), 0, 0);
}

// The result and the reference at the zoom chosen: whole pixels, never smoothed.
function zoomResult() {
  const size = state.size;
  const box = $('canvases');
  const zoom = value('zoom');
  box.classList.toggle('natural', zoom !== 'fit');
  for (const id of ['result', 'reference']) {
    const canvas = $(id);
    if (!size) { canvas.style.width = canvas.style.height = '0px'; continue; }
    let k = Number(zoom);
    if (zoom === 'fit') {
      const figure = canvas.parentElement;
      const width = Math.max(1, figure.clientWidth);
      const height = Math.max(1, box.clientHeight - 28);
      // By whole steps when it is enlarged, so that every pixel of a dither pattern is as wide.
      const fit = Math.min(width / size.width, height / size.height);
      k = fit >= 1 ? Math.floor(fit) : fit;
    }
    canvas.style.width = `${size.width * k}px`;
    canvas.style.height = `${size.height * k}px`;
  }
}

function drawCounts(counts) {
  const body = $('counts');
  body.replaceChildren();
  if (!counts) return;
  const indices = body.insertRow();
  const pixels = body.insertRow();
  indices.insertCell().textContent = 'Index';
  pixels.insertCell().textContent = 'Pixels';
  counts.forEach((count, index) => {
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = `#${PALETTE[index]}`;
    indices.insertCell().append(swatch, ` ${index}`);
    pixels.insertCell().textContent = count;
  });
}

// The source at most the size of its column: smaller pictures enlarged by whole steps, crisp.
function sizeSource() {
  const image = $('source');
  const box = $('stage-box');
  if (!image.naturalWidth) return;
  const fit = Math.min(box.clientWidth / image.naturalWidth, box.clientHeight / image.naturalHeight);
  const k = fit >= 1 ? Math.max(1, Math.floor(fit)) : fit;
  image.style.width = `${Math.floor(image.naturalWidth * k)}px`;
  image.style.height = `${Math.floor(image.naturalHeight * k)}px`;
  image.classList.toggle('enlarged', k > 1);
}

function drawWindow() {
  const rect = (state.dragging && state.crop) || state.window;
  const image = $('source');
  const frame = $('window');
  const c = state.crop;
  const w = state.window;
  $('crop-text').textContent = (w ? `window ${w.x},${w.y},${w.width},${w.height}` : '') +
    (c ? `; drawn crop ${c.x},${c.y},${c.width},${c.height}` : '');
  if (!rect || !state.upright || !image.naturalWidth || image.hidden || sourceLoading()) {
    frame.hidden = true;
    return;
  }
  frame.hidden = false;
  const k = image.clientWidth / state.upright.width;
  frame.style.left = `${rect.x * k}px`;
  frame.style.top = `${rect.y * k}px`;
  frame.style.width = `${Math.max(rect.width * k, 4)}px`;
  frame.style.height = `${Math.max(rect.height * k, 4)}px`;
}

// While a new source loads, the old one is not shown: a crop drawn over it would be another picture's.
const sourceLoading = () => $('source').style.visibility === 'hidden';

function showSource(version) {
  const key = JSON.stringify([state.source, $('orient').checked, version]);
  if (key === state.sourceKey) return;
  state.sourceKey = key;
  // The server turns the picture upright, or not, as quantara reads the arguments.
  const query = new URLSearchParams([...sourceParams(), ...argumentParams(), ['v', String(version)]]);
  query.append('token', token);
  $('source').hidden = false;
  $('source').style.visibility = 'hidden';
  $('window').hidden = true;
  $('source').src = `/api/source?${query}`;
}

// Nothing of an earlier picture stays on screen once the current one fails.
function clearResult(message) {
  state.size = null;
  state.window = null;
  state.upright = null;
  state.sourceKey = '';
  for (const id of ['result', 'reference']) { $(id).width = 0; $(id).height = 0; }
  zoomResult();
  drawCounts(null);
  $('source').hidden = true;
  $('source').removeAttribute('src');
  $('window').hidden = true;
  $('source-size').textContent = '';
  $('crop-text').textContent = '';
  $('result-size').textContent = '';
  $('no-result').textContent = message;
  $('no-result').hidden = !message;
  $('result-figure').hidden = Boolean(message);
  $('download').removeAttribute('href');
}

async function convertOnce() {
  const params = [...sourceParams(), ...argumentParams()];
  // A length, the JSON it measures, then the reference and the result as RGBA.
  const bytes = await request('GET', '/api/convert', params, undefined, true);
  const length = new DataView(bytes).getUint32(0, true);
  const answer = JSON.parse(new TextDecoder().decode(new Uint8Array(bytes, 4, length)));
  const size = answer.width * answer.height * 4;
  state.upright = answer.upright;
  state.window = answer.window;
  state.size = { width: answer.width, height: answer.height };
  showSource(answer.picture);
  $('no-result').hidden = true;
  $('result-figure').hidden = false;
  $('source-size').textContent = `${answer.upright.width} × ${answer.upright.height} upright;`;
  $('result-size').textContent = `${answer.width} × ${answer.height}`;
  paint($('reference'), answer.width, answer.height, new Uint8ClampedArray(bytes, 4 + length, size));
  paint($('result'), answer.width, answer.height, new Uint8ClampedArray(bytes, 4 + length + size, size));
  zoomResult();
  drawCounts(answer.counts);
  drawWindow();
  const query = new URLSearchParams([...params, ['output', value('output') || 'picture.pix'], ['token', token]]);
  $('download').href = `/api/pix?${query}`;
  $('download').download = value('output') || 'picture.pix';
  $('canvases').classList.remove('stale');
  showError('');
  document.body.dataset.converted = String(Number(document.body.dataset.converted || 0) + 1);
}

// The result on screen no longer answers the fields: it is dimmed, and not handed out.
function markStale() {
  $('canvases').classList.add('stale');
  $('download').removeAttribute('href');
}

// One conversion at a time; changes made meanwhile are sent together once it is back.
let busy = false;
let again = false;
async function refresh() {
  if (!state.source) return;
  labelPictures();
  // The command shown is the last save's: after any change it would make another file.
  $('command-row').hidden = true;
  if (busy) { again = true; return; }
  busy = true;
  document.body.dataset.busy = '1';
  try {
    do {
      again = false;
      if (!checkFields()) {
        showError('');
        markStale();
        continue;
      }
      try {
        await convertOnce();
      } catch (error) {
        const field = fieldOfMessage(error.message);
        if (field && error.status === 400) {
          markField(field, error.message);
        } else {
          if (error.status === 422 || error.status === 404 || error.status === 410 || error.message === STOPPED) {
            clearResult(error.message);
          }
          showError(error.message);
        }
        document.body.dataset.failed = String(Number(document.body.dataset.failed || 0) + 1);
      }
    } while (again);
  } finally {
    busy = false;
    delete document.body.dataset.busy;
  }
}

// ---- The crop window ----

const clamp = (v, low, high) => Math.max(low, Math.min(high, v));

function aspect() {
  return $('fit').checked ? 0 : number('width') / number('height');
}

// A rectangle of at least one pixel, inside the picture, at the target's aspect unless fitting.
function settle(rect) {
  const { width: W, height: H } = state.upright;
  let { x, y, width, height } = rect;
  const ratio = aspect();
  width = clamp(Math.round(width), 1, W);
  height = clamp(Math.round(height), 1, H);
  if (ratio > 0 && Number.isFinite(ratio)) {
    height = Math.round(width / ratio);
    if (height > H) { height = H; width = Math.max(1, Math.round(H * ratio)); }
    height = Math.max(1, height);
  }
  x = clamp(Math.round(x), 0, W - width);
  y = clamp(Math.round(y), 0, H - height);
  return { x, y, width, height };
}

// The crop as drawn, at the target's aspect: its centre and area kept as far as the picture allows.
function reshape(rect) {
  const { width: W, height: H } = state.upright;
  const ratio = aspect();
  const area = rect.width * rect.height;
  let width = Math.sqrt(area * ratio);
  let height = width / ratio;
  const shrink = Math.min(1, W / width, H / height);
  width *= shrink;
  height *= shrink;
  return settle({ x: rect.x + rect.width / 2 - width / 2, y: rect.y + rect.height / 2 - height / 2, width, height });
}

// A crop the user set: drawn, dragged, resized or moved with the keys.
function setCrop(rect) {
  state.crop = rect;
  state.cropAsDrawn = rect;
  showGravityNote();
  drawWindow();
  refresh();
}

// Dragging the window moves it, a handle resizes it, and a drag elsewhere on the picture draws a
// new one from where it starts.
function startDrag(event) {
  if (!state.upright || event.button !== 0 || sourceLoading()) return;
  event.preventDefault();
  const frame = $('window');
  const image = $('source');
  frame.focus();
  $('stage').setPointerCapture(event.pointerId);
  const corner = event.target.dataset.corner;
  const drawing = !frame.contains(event.target);
  const k = state.upright.width / image.clientWidth;
  const bounds = image.getBoundingClientRect();
  const x0 = event.clientX;
  const y0 = event.clientY;
  const origin = { x: (x0 - bounds.left) * k, y: (y0 - bounds.top) * k };
  const start = { ...state.window };
  state.dragging = true;
  const move = (e) => {
    const dx = (e.clientX - x0) * k;
    const dy = (e.clientY - y0) * k;
    let rect;
    if (drawing) {
      if (Math.abs(dx) < 2 && Math.abs(dy) < 2) return;
      const width = Math.max(1, Math.abs(dx));
      const height = aspect() > 0 ? width / aspect() : Math.max(1, Math.abs(dy));
      rect = settle({ x: dx < 0 ? origin.x - width : origin.x, y: dy < 0 ? origin.y - height : origin.y, width, height });
    } else if (!corner) {
      rect = settle({ ...start, x: start.x + dx, y: start.y + dy });
    } else {
      rect = settle({
        x: start.x, y: start.y,
        width: start.width + (corner.includes('e') ? dx : -dx),
        height: start.height + (corner.includes('s') ? dy : -dy),
      });
      // The corner opposite the handle stays put.
      if (corner.includes('w')) rect.x = clamp(start.x + start.width - rect.width, 0, state.upright.width - rect.width);
      if (corner.includes('n')) rect.y = clamp(start.y + start.height - rect.height, 0, state.upright.height - rect.height);
    }
    setCrop(rect);
  };
  const end = () => {
    state.dragging = false;
    drawWindow();
    $('stage').removeEventListener('pointermove', move);
    $('stage').removeEventListener('pointerup', end);
    $('stage').removeEventListener('pointercancel', end);
  };
  $('stage').addEventListener('pointermove', move);
  $('stage').addEventListener('pointerup', end);
  $('stage').addEventListener('pointercancel', end);
}

function moveWithKeys(event) {
  const steps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[event.key];
  if (!steps || !state.upright || !state.window) return;
  event.preventDefault();
  // From the crop as it is now: presses quicker than the answers each move it further.
  const rect = { ...(state.crop || state.window) };
  const step = Math.max(1, Math.round(Math.max(rect.width, rect.height) / 100)) * (event.shiftKey ? 10 : 1);
  setCrop(settle({ ...rect, x: rect.x + steps[0] * step, y: rect.y + steps[1] * step }));
}

// ---- Pictures, uploads and saving ----

function defaultOutputName(label) {
  const base = label.split('/').pop();
  const dot = base.lastIndexOf('.');
  return `${dot > 0 ? base.slice(0, dot) : base}.pix`;
}

function choose(optionValue) {
  leavePicture();
  const [kind, ...rest] = optionValue.split(':');
  const id = rest.join(':');
  state.source = kind === 'u' ? { upload: id } : { picture: id };
  state.label = kind === 'u' ? $('picture').selectedOptions[0]?.textContent.replace(/^Upload: /, '') || id : id;
  state.crop = null;
  state.cropAsDrawn = null;
  state.window = null;
  $('output').value = defaultOutputName(state.label);
  const note = kind === 'u' ? null : restorePicture(id);
  showGravityNote();
  showSaved(note ? note.text : '', Boolean(note?.refused));
  $('save').disabled = false;
  refresh();
}

// ---- The project: each picture's line in the Tolvanefile ----

const CONTROLS = ['width', 'height', 'fit', 'border', 'orient', 'gravity', 'use-focus', 'focus-x', 'focus-y', 'dither',
  'scaling', 'brightness', 'contrast', 'saturation', 'gamma', 'key', 'threshold'];

// What Save would write for the picture shown: its output and quantara's arguments.
const currentCommand = () => JSON.stringify([value('output'), ...quantaraArguments()]);

// Every control, the drawn crop and the output name, as they are now.
function takeShot() {
  const values = {};
  for (const id of CONTROLS) values[id] = $(id).type === 'checkbox' ? $(id).checked : $(id).value;
  return { values, crop: state.crop, cropAsDrawn: state.cropAsDrawn, output: $('output').value };
}

function applyShot(shot) {
  for (const [id, v] of Object.entries(shot.values)) {
    if ($(id).type === 'checkbox') $(id).checked = v; else $(id).value = v;
  }
  $('border').disabled = !$('fit').checked;
  $('focus-x').disabled = !$('use-focus').checked;
  $('focus-y').disabled = !$('use-focus').checked;
  state.crop = shot.crop;
  state.cropAsDrawn = shot.cropAsDrawn;
  $('output').value = shot.output;
}

// A picture with a line keeps its controls while another is shown, and what it had when its line
// was read or written (`baseline`): what differs from that is not saved.
function keepPicture(name, baseline) {
  state.kept.set(name, { baseline, command: baseline, shot: null });
}

function leavePicture() {
  const kept = state.source && state.kept.get(state.source.picture);
  if (!kept) return;
  kept.shot = takeShot();
  kept.command = currentCommand();
}

// The controls of the picture `name` from where it was left, or from its line; what to say of it.
function restorePicture(name) {
  const kept = state.kept.get(name);
  if (kept?.shot) {
    applyShot(kept.shot);
    return null;
  }
  if (state.project?.problem) return { text: state.project.problem, refused: true };
  const line = state.project?.lines?.[name];
  if (!line) return null;
  const where = `line ${line.line} of ${state.project.file}`;
  if (line.refusal) {
    return { text: `The studio cannot show ${where} (${line.refusal}): Save will not replace it`, refused: true };
  }
  const crop = line.crop ? { x: line.crop[0], y: line.crop[1], width: line.crop[2], height: line.crop[3] } : null;
  applyShot({ values: line.controls, crop, cropAsDrawn: crop, output: line.output });
  keepPicture(name, currentCommand());
  return { text: `Settings from ${where}` };
}

// Each picture of the list says whether it has a line, and whether its controls differ from it.
function labelPictures() {
  if (!state.project?.exists) return;
  for (const option of $('picture').options) {
    if (!option.value.startsWith('p:')) continue;
    const name = option.value.slice(2);
    const line = state.project.lines?.[name];
    const kept = state.kept.get(name);
    let text = `${name} (no line)`;
    if (line) {
      const command = state.source?.picture === name ? currentCommand() : kept?.command;
      text = kept && command !== kept.baseline ? `${name} (line ${line.line}, unsaved changes)` : `${name} (line ${line.line})`;
    }
    if (option.textContent !== text) option.textContent = text;
  }
}

async function readProject() {
  const list = await request('GET', '/api/pictures', []);
  state.project = list.project || null;
  labelPictures();
  return list;
}

async function uploadFile(file) {
  try {
    const answer = await request('POST', '/api/upload', [['name', file.name]], file);
    const option = new Option(`Upload: ${answer.name}`, `u:${answer.upload}`);
    $('picture').add(option);
    $('picture').value = option.value;
    $('empty').hidden = true;
    $('stage').hidden = false;
    choose(option.value);
  } catch (error) {
    showError(error.message);
  }
}

function showSaved(text, refused) {
  $('saved').textContent = text;
  $('saved').title = text;
  $('saved').classList.toggle('refused', refused);
}

async function save(confirmed) {
  if (!state.source) {
    showSaved('Choose a picture first', true);
    return;
  }
  if (!checkFields()) {
    showSaved('Correct the fields marked in red first', true);
    return;
  }
  const name = value('output');
  if (!name) {
    showSaved('Output file is empty', true);
    return;
  }
  const params = [...sourceParams(), ['output', name], ...argumentParams()];
  if (confirmed) params.push(['confirm', '1']);
  const picture = state.source.picture;
  if (picture !== undefined && state.project && !state.project.exists && !state.project.problem) {
    if (state.offer === undefined) {
      state.offer = window.confirm(`There is no ${state.project.file} yet. Start one with this picture's line, ` +
        'so that tolvane build can make the same file again?');
    }
    params.push(['project', state.offer ? 'start' : 'no']);
  }
  const sent = currentCommand();
  try {
    const answer = await request('POST', '/api/save', params, '');
    let text = `Saved ${answer.saved} (${answer.bytes} bytes)`;
    if (answer.project) {
      const { done, file, line } = answer.project;
      text += done === 'started' ? `; ${file} started with its line` : `; line ${line} of ${file} ${done}`;
      keepPicture(picture, sent);
      await readProject().catch(() => {});
    }
    showSaved(text, false);
    showCommand(answer.command);
    $('command-row').hidden = false;
    zoomResult();
  } catch (error) {
    if (error.status === 409 && !confirmed && window.confirm(`${error.message}. Replace it?`)) {
      save(true);
      return;
    }
    showSaved(error.message, true);
  }
}

// The command, each word in a box of its own: lines wrap between words, and inside one only
// when it is longer than a line (an option's hyphens are no place to break).
function showCommand(command) {
  $('command').replaceChildren(...command.split(' ').flatMap((word, i) => {
    const box = document.createElement('span');
    box.textContent = word;
    return i ? [' ', box] : [box];
  }));
}

async function copyCommand() {
  const text = $('command').textContent;
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    const range = document.createRange();
    range.selectNodeContents($('command'));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    document.execCommand('copy');
  }
  $('copy').textContent = 'Copied';
  setTimeout(() => { $('copy').textContent = 'Copy'; }, 1500);
}

async function start() {
  try {
    const list = await readProject();
    for (const name of list.pictures) $('picture').add(new Option(name, `p:${name}`));
    // Shown escaped, but not to be chosen: a page cannot ask for a name that is not UTF-8.
    for (const name of list.not_utf8) {
      const option = new Option(`${name} (cannot be opened: its name is not UTF-8)`, '');
      option.disabled = true;
      $('picture').add(option);
    }
    labelPictures();
    if (list.pictures.length) {
      choose(`p:${list.pictures[0]}`);
    } else {
      $('stage').hidden = true;
      $('empty').textContent = 'This folder holds no picture the studio can read (PNG, JPEG, WebP, GIF, BMP, TIFF…). ' +
        'Open one with "Open another picture…" above, or start tolvane studio on a folder of pictures or on one picture.';
      $('empty').hidden = false;
      $('save').disabled = true;
      clearResult('No picture yet');
    }
  } catch (error) {
    showError(error.message);
  }
}

$('picture').addEventListener('change', () => choose($('picture').value));
$('upload').addEventListener('change', () => { if ($('upload').files[0]) uploadFile($('upload').files[0]); });
const drop = $('drop');
drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  if (e.dataTransfer.files[0]) uploadFile(e.dataTransfer.files[0]);
});
$('controls').addEventListener('submit', (e) => e.preventDefault());
$('controls').addEventListener('input', (event) => {
  // A drawn crop is in upright pixels: turning the picture or not starts again from the gravity.
  if (['gravity', 'use-focus', 'orient'].includes(event.target.id)) state.crop = null;
  if (event.target.id === 'fit') $('border').disabled = !$('fit').checked;
  if (event.target.id === 'use-focus') {
    $('focus-x').disabled = !$('use-focus').checked;
    $('focus-y').disabled = !$('use-focus').checked;
  }
  showGravityNote();
  // A drawn crop takes the target's shape when the target changes, always from the crop as drawn,
  // so that the values a number passes through while typed leave no trace.
  if (state.crop && ['width', 'height', 'fit'].includes(event.target.id) && state.upright && aspect() > 0 &&
      Number.isFinite(aspect()) && !fieldProblem('width') && !fieldProblem('height')) {
    state.crop = reshape(state.cropAsDrawn);
  }
  refresh();
});
$('clear-crop').addEventListener('click', () => { state.crop = null; showGravityNote(); refresh(); });
$('stage').addEventListener('pointerdown', startDrag);
$('window').addEventListener('keydown', moveWithKeys);
$('source').addEventListener('load', () => {
  $('source').style.visibility = '';
  sizeSource();
  drawWindow();
});
$('zoom').addEventListener('change', zoomResult);
$('show-reference').addEventListener('change', () => {
  $('reference-figure').hidden = !$('show-reference').checked;
  zoomResult();
});
window.addEventListener('resize', () => { sizeSource(); drawWindow(); zoomResult(); });
$('save').addEventListener('click', () => save(false));
$('output').addEventListener('keydown', (event) => {
  if (event.key === 'Enter') { event.preventDefault(); save(false); }
});
$('output').addEventListener('input', () => {
  labelPictures();
  const href = $('download').getAttribute('href');
  if (!href) return;
  const url = new URL(href, location.href);
  url.searchParams.set('output', value('output') || 'picture.pix');
  $('download').href = url.pathname + url.search;
  $('download').download = value('output') || 'picture.pix';
});
$('copy').addEventListener('click', copyCommand);
start();
