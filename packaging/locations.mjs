// The install locations have one source, tools/register/locations.json (built into
// quarn-host-register, which prints it with `locations --json`). This holds every other file that
// names a location to it: the Debian maintainer scripts and package test, dev/release, the
// installer's source and test, the RPM packages' folders, and docs/install.md, whose browser
// tables are generated from the table.
//
//   node packaging/locations.mjs            check; exit 1 and say what differs (dev/check runs it)
//   node packaging/locations.mjs --write    write docs/install.md's generated tables anew
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const read = (path) => readFileSync(join(root, path), 'utf8');
const table = JSON.parse(read('tools/register/locations.json'));
const hostName = 'com.quarn.host';
const manifestName = `${hostName}.json`;

const problems = [];
const expect = (ok, file, what) => { if (!ok) problems.push(`${file}: ${what}`); };
const sameSet = (a, b) => a.length === b.length && [...a].sort().every((x, i) => x === [...b].sort()[i]);
const unique = (list) => [...new Set(list)];

// The system folders of a distribution family, each with the family of browsers that read it.
function systemFolders(distribution) {
  const out = new Map();
  for (const b of table.browsers) {
    for (const f of b.linux?.system_folders ?? []) {
      if (f.distributions.includes(distribution)) out.set(f.folder, b.family);
    }
  }
  return out;
}

// ---- Debian: the package ships a manifest in each folder but those it links (policy forbids
// shipping files under /etc/opt), which postinst links to the Chromium manifest and postrm removes.
function checkDebian() {
  const debian = table.packages.debian;
  const folders = systemFolders('debian');
  const linked = debian.linked_folders;
  const shipped = [...folders.keys()].filter((f) => !linked.includes(f));
  const target = `${debian.links_to}/${manifestName}`;
  for (const f of linked) expect(folders.has(f), 'locations.json', `linked folder ${f} is no browser's Debian folder`);
  expect(shipped.includes(debian.links_to), 'locations.json', `links_to ${debian.links_to} is not a shipped folder`);

  for (const script of ['packaging/debian/postinst', 'packaging/debian/postrm']) {
    const text = read(script);
    expect(text.includes(`manifest=${target}\n`), script, `manifest=${target} is missing`);
    const loop = /for dir in ([^;]+); do/.exec(text);
    expect(loop && sameSet(loop[1].trim().split(/\s+/), linked), script,
      `its "for dir in" list is not the linked folders: ${linked.join(' ')}`);
  }

  const deb = read('tests/release/deb.sh');
  const links = /\nlinks=\(([^)]*)\)/.exec(deb);
  expect(links && sameSet(links[1].trim().split(/\s+/), linked.map((f) => `${f}/${manifestName}`)),
    'tests/release/deb.sh', `links=(...) is not the linked manifests of ${linked.join(', ')}`);
  const left = /\nfolders=\(([^)]*)\)/.exec(deb);
  const listed = left ? left[1].trim().split(/\s+/) : [];
  for (const f of [...folders.keys(), ...linked.map((l) => dirname(l))]) {
    expect(listed.includes(f), 'tests/release/deb.sh', `folders=(...) does not list ${f}`);
  }
  expect(deb.includes(`= ${target}`), 'tests/release/deb.sh', `does not check that the links name ${target}`);

  const release = read('dev/release');
  const written = [...release.matchAll(/\n\s*manifest (\w+) (\S+) "\$d([^"]+)\/com\.quarn\.host\.json"/g)]
    .map(([, family, host, folder]) => ({ family, host, folder }));
  expect(sameSet(written.map((w) => w.folder), shipped), 'dev/release',
    `the .deb's manifests are in ${written.map((w) => w.folder).join(', ')}, not ${shipped.join(', ')}`);
  for (const w of written) {
    expect(folders.get(w.folder) === w.family, 'dev/release', `${w.folder} gets the ${w.family} manifest, not the ${folders.get(w.folder)} one`);
    expect(w.host === debian.host, 'dev/release', `the .deb's manifests name ${w.host}, not ${debian.host}`);
  }
}

// ---- RPM: dev/release hands the spec its folders (rpm_manifest_folders: a family and a folder a
// line), and the spec installs a manifest in each; neither may miss or add one.
function checkRpm() {
  const release = read('dev/release');
  const list = /\nrpm_manifest_folders=\(([^)]*)\)/.exec(release);
  expect(list, 'dev/release', 'has no rpm_manifest_folders=(...) list');
  if (!list) return;
  const written = [...list[1].matchAll(/"(\w+)\s+(\S+)"/g)].map(([, family, folder]) => ({ family, folder }));
  const folders = systemFolders('rpm');
  expect(sameSet(written.map((w) => w.folder), [...folders.keys()]), 'dev/release',
    `the .rpm's manifests are in ${written.map((w) => w.folder).join(', ')}, not ${[...folders.keys()].join(', ')}`);
  for (const w of written) {
    expect(folders.get(w.folder) === w.family, 'dev/release', `${w.folder} gets the ${w.family} manifest, not the ${folders.get(w.folder)} one`);
  }
}

// ---- Windows: the installer sets every browser's key under HKCU to its family's manifest.
function checkWindows() {
  const msi = table.packages.msi;
  const browsers = table.browsers.filter((b) => b.windows);
  const wxs = read('packaging/windows/quarn-host.wxs');
  const keys = [...wxs.matchAll(/<RegistryValue Root="HKCU" Key="([^"]*NativeMessagingHosts[^"]*)"\s+Type="string" Value="\[INSTALLDIR\]([^"]+)"/g)]
    .map(([, key, file]) => ({ key, file }));
  expect(sameSet(keys.map((k) => k.key), browsers.map((b) => `${b.windows.key}\\${hostName}`)),
    'packaging/windows/quarn-host.wxs', `its keys are not those of ${browsers.map((b) => b.name).join(', ')}`);
  for (const b of browsers) {
    const k = keys.find((x) => x.key === `${b.windows.key}\\${hostName}`);
    expect(!k || k.file === msi.manifests[b.family], 'packaging/windows/quarn-host.wxs',
      `${b.name}'s key names ${k?.file}, not ${msi.manifests[b.family]}`);
  }
  const test = read('tests/release/msi.mjs');
  const tested = [...test.matchAll(/\['(Software\\\\[^']+)', '(\w+)'\]/g)]
    .map(([, key, family]) => `${key.replaceAll('\\\\', '\\')}\\NativeMessagingHosts ${family}`);
  expect(sameSet(tested, browsers.map((b) => `${b.windows.key} ${b.family}`)), 'tests/release/msi.mjs',
    'its keys are not the table\'s');
}

// ---- docs/install.md: the generated tables, and the Debian package's table, which names each
// folder.
const installDoc = 'docs/install.md';
const begin = '<!-- generated by packaging/locations.mjs from tools/register/locations.json: begin -->';
const end = '<!-- generated by packaging/locations.mjs: end -->';

const code = (text) => `\`${text}\``;
const routes = {
  portal: 'through the desktop portal (asks once)',
  proxy: 'through xdg-native-messaging-proxy (Firefox 157 or later), or `--weaken-flatpak-sandbox`',
  none: 'no route (nothing is written)',
};
const sourceText = (source) => source.replace(/https?:\/\/\S+?(?=[;,)]?(\s|$))/g, (url) => `<${url}>`);

function readmeTables() {
  const linux = table.browsers.filter((b) => b.linux);
  const windows = table.browsers.filter((b) => b.windows);
  const lines = [
    '| browser | its folder for your user (Linux) | system-wide (`--system`, packages) | Snap and Flatpak copies, and their route to the host | where this comes from |',
    '|---|---|---|---|---|',
  ];
  for (const b of linux) {
    const system = b.linux.system_folders.map((f) => `${code(f.folder)} (${f.distributions.join(', ')})`).join(', ') || 'none known';
    const sandboxed = b.linux.sandboxed.map((s) => `${s.packaging === 'snap' ? 'Snap' : 'Flatpak'} ${code(s.app)}: ${routes[s.route]}`).join('; ') || '—';
    lines.push(`| ${b.name} | ${code(`~/${b.linux.user_folder}`)} | ${system} | ${sandboxed} | ${sourceText(b.linux.source)} |`);
  }
  lines.push('', '| browser | key on Windows (HKCU for one user, HKLM with `--system`) | where this comes from |', '|---|---|---|');
  for (const b of windows) {
    lines.push(`| ${b.name} | ${code(`${b.windows.key}\\${hostName}`)} | ${sourceText(b.windows.source)} |`);
  }
  return lines.join('\n');
}

function checkReadme(write) {
  let text = read(installDoc);
  const from = text.indexOf(begin);
  const to = text.indexOf(end);
  if (from < 0 || to < from) {
    problems.push(`${installDoc}: the generated browser tables are missing (their markers are gone)`);
    return;
  }
  const generated = `${begin}\n${readmeTables()}\n${end}`;
  const current = text.slice(from, to + end.length);
  if (write && current !== generated) {
    text = text.slice(0, from) + generated + text.slice(to + end.length);
    writeFileSync(join(root, installDoc), text);
  } else {
    expect(current === generated, installDoc, 'the browser tables differ from the table (node packaging/locations.mjs --write)');
  }
  const debianSection = text.slice(text.indexOf('## Debian and Ubuntu'), text.indexOf('## Fedora'));
  for (const f of systemFolders('debian').keys()) {
    expect(debianSection.includes(`${f}/${manifestName}`), installDoc, `the Debian package's table does not name ${f}/${manifestName}`);
  }
}

const write = process.argv.includes('--write');
checkDebian();
checkRpm();
checkWindows();
checkReadme(write);
if (problems.length > 0) {
  console.log('check: install locations differ from tools/register/locations.json:');
  for (const p of unique(problems)) console.log(`  ${p}`);
  process.exit(1);
}
