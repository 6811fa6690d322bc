// The studio page: it sends quantara's option arguments and draws what the program computes.
const token = new URL(import.meta.url).searchParams.get('token');
const $ = (id) => document.getElementById(id);

const PALETTE = ['000000', '182436', '00e5ff', 'ffffff', 'ffb000', '6080a0', 'ff3344', '00e676',
  '001a66', '8020a0', '8a5020', '4080ff', 'ff7000', '50d040', 'ff9090', 'ffff40'];

const state = {
  source: null,     // {picture: name} or {upload: id}
  label: '',        // the picture's file name
  crop: null,       // the drawn crop in upright pixels, or null
  upright: null,    // {width, height} of the upright picture
  window: null,     // the window quantara used, from the last answer
  dragging: false,  // while the window is dragged, the page draws the crop it sends
  sourceKey: '',
};

function showError(message) {
  const line = $('error');
  line.textContent = message;
  line.hidden = !message;
}

async function request(method, path, params, body, binary = false) {
  const query = new URLSearchParams();
  for (const [key, value] of params) query.append(key, value);
  const response = await fetch(`${path}?${query}`, {
    method, body, headers: { 'X-Studio-Token': token },
  });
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
  } else if (value('gravity') !== 'centre') {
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

// ---- Drawing the answer ----

function paint(canvas, width, height, rgba, scale) {
  canvas.width = width * scale;
  canvas.height = height * scale;
  const context = canvas.getContext('2d');
  if (scale === 1) {
    context.putImageData(new ImageData(rgba, width, height), 0, 0);
  } else {
    context.imageSmoothingEnabled = false;
    context.drawImage($('result1'), 0, 0, width * scale, height * scale);
  }
}

function drawCounts(counts) {
  const body = $('counts');
  body.replaceChildren();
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

function drawWindow() {
  const rect = (state.dragging && state.crop) || state.window;
  const image = $('source');
  const frame = $('window');
  if (!rect || !state.upright || !image.naturalWidth) { frame.hidden = true; return; }
  frame.hidden = false;
  const k = image.clientWidth / state.upright.width;
  frame.style.left = `${rect.x * k}px`;
  frame.style.top = `${rect.y * k}px`;
  frame.style.width = `${rect.width * k}px`;
  frame.style.height = `${rect.height * k}px`;
  const c = state.crop;
  const w = state.window;
  $('crop-text').textContent = (w ? `window ${w.x},${w.y},${w.width},${w.height}` : '') +
    (c ? `; drawn crop ${c.x},${c.y},${c.width},${c.height}` : '');
}

function loadSourceImage() {
  const key = JSON.stringify([state.source, $('orient').checked]);
  if (key === state.sourceKey) return;
  state.sourceKey = key;
  // The server turns the picture upright, or not, as quantara reads the arguments.
  const query = new URLSearchParams([...sourceParams(), ...quantaraArguments().map((a) => ['arg', a])]);
  query.append('token', token);
  $('source').src = `/api/source?${query}`;
}

async function convertOnce() {
  const params = [...sourceParams(), ...quantaraArguments().map((a) => ['arg', a])];
  // A length, the JSON it measures, then the reference and the result as RGBA.
  const bytes = await request('GET', '/api/convert', params, undefined, true);
  const length = new DataView(bytes).getUint32(0, true);
  const answer = JSON.parse(new TextDecoder().decode(new Uint8Array(bytes, 4, length)));
  const size = answer.width * answer.height * 4;
  state.upright = answer.upright;
  state.window = answer.window;
  $('source-size').textContent = `${answer.upright.width} × ${answer.upright.height} upright;`;
  paint($('reference'), answer.width, answer.height, new Uint8ClampedArray(bytes, 4 + length, size), 1);
  paint($('result1'), answer.width, answer.height, new Uint8ClampedArray(bytes, 4 + length + size, size), 1);
  paint($('result2'), answer.width, answer.height, null, 2);
  paint($('result3'), answer.width, answer.height, null, 3);
  drawCounts(answer.counts);
  drawWindow();
  showError('');
  document.body.dataset.converted = String(Number(document.body.dataset.converted || 0) + 1);
}

// One conversion at a time; changes made meanwhile are sent together once it is back.
let busy = false;
let again = false;
async function refresh() {
  if (!state.source) return;
  if (busy) { again = true; return; }
  busy = true;
  document.body.dataset.busy = '1';
  try {
    do {
      again = false;
      try {
        loadSourceImage();
        await convertOnce();
      } catch (error) {
        showError(error.message);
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
  if (ratio > 0) {
    height = Math.round(width / ratio);
    if (height > H) { height = H; width = Math.round(H * ratio); }
    height = Math.max(1, height);
  }
  x = clamp(Math.round(x), 0, W - width);
  y = clamp(Math.round(y), 0, H - height);
  return { x, y, width, height };
}

function startDrag(event) {
  if (!state.upright) return;
  event.preventDefault();
  const frame = $('window');
  frame.focus();
  frame.setPointerCapture(event.pointerId);
  const corner = event.target.dataset.corner;
  const start = { ...state.window };
  state.dragging = true;
  const k = state.upright.width / $('source').clientWidth;
  const x0 = event.clientX;
  const y0 = event.clientY;
  const move = (e) => {
    const dx = (e.clientX - x0) * k;
    const dy = (e.clientY - y0) * k;
    let rect;
    if (!corner) {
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
    state.crop = rect;
    drawWindow();
    refresh();
  };
  const end = () => {
    state.dragging = false;
    drawWindow();
    frame.removeEventListener('pointermove', move);
    frame.removeEventListener('pointerup', end);
    frame.removeEventListener('pointercancel', end);
  };
  frame.addEventListener('pointermove', move);
  frame.addEventListener('pointerup', end);
  frame.addEventListener('pointercancel', end);
}

function moveWithKeys(event) {
  const steps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[event.key];
  if (!steps || !state.upright) return;
  event.preventDefault();
  const rect = { ...state.window };
  const step = Math.max(1, Math.round(Math.max(rect.width, rect.height) / 100)) * (event.shiftKey ? 10 : 1);
  state.crop = settle({ ...rect, x: rect.x + steps[0] * step, y: rect.y + steps[1] * step });
  drawWindow();
  refresh();
}

// ---- Pictures, uploads and saving ----

function defaultOutputName(label) {
  const base = label.split('/').pop();
  const dot = base.lastIndexOf('.');
  return `${dot > 0 ? base.slice(0, dot) : base}.pix`;
}

function choose(optionValue) {
  const [kind, ...rest] = optionValue.split(':');
  const id = rest.join(':');
  state.source = kind === 'u' ? { upload: id } : { picture: id };
  state.label = $('picture').selectedOptions[0]?.textContent.replace(/^Upload: /, '') || id;
  state.crop = null;
  state.window = null;
  $('output').value = defaultOutputName(state.label);
  refresh();
}

async function uploadFile(file) {
  try {
    const answer = await request('POST', '/api/upload', [['name', file.name]], file);
    const option = new Option(`Upload: ${answer.name}`, `u:${answer.upload}`);
    $('picture').add(option);
    $('picture').value = option.value;
    choose(option.value);
  } catch (error) {
    showError(error.message);
  }
}

async function save(confirmed) {
  const params = [...sourceParams(), ['output', value('output')],
    ...quantaraArguments().map((a) => ['arg', a])];
  if (confirmed) params.push(['confirm', '1']);
  try {
    const answer = await request('POST', '/api/save', params, '');
    $('saved').textContent = `Saved ${answer.saved} (${answer.bytes} bytes)`;
    $('command').textContent = answer.command;
    showError('');
  } catch (error) {
    if (error.status === 409 && !confirmed && window.confirm(`${error.message}. Replace it?`)) {
      save(true);
      return;
    }
    showError(error.message);
  }
}

async function start() {
  try {
    const list = await request('GET', '/api/pictures', []);
    for (const name of list.pictures) $('picture').add(new Option(name, `p:${name}`));
    if (list.pictures.length) choose(`p:${list.pictures[0]}`);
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
  if (event.target.id === 'gravity' || event.target.id === 'use-focus') state.crop = null;
  if (event.target.id === 'fit') $('border').disabled = !$('fit').checked;
  if (event.target.id === 'use-focus') {
    $('focus-x').disabled = !$('use-focus').checked;
    $('focus-y').disabled = !$('use-focus').checked;
  }
  // A drawn crop keeps the target's shape when the target changes.
  if (state.crop && ['width', 'height', 'fit'].includes(event.target.id) && state.upright && aspect() > 0) {
    state.crop = settle(state.crop);
  }
  refresh();
});
$('clear-crop').addEventListener('click', () => { state.crop = null; refresh(); });
$('window').addEventListener('pointerdown', startDrag);
$('window').addEventListener('keydown', moveWithKeys);
$('source').addEventListener('load', drawWindow);
window.addEventListener('resize', drawWindow);
$('save').addEventListener('click', () => save(false));
start();
