#!/usr/bin/env node
// Opens GLB scenes the way a user sees them: three.js's GLTFLoader in headless Chromium with software
// WebGL. For each scene it reports every named node's world bounding box, the materials, and any loader
// error or console warning, and can write a PNG of the rendered frame.
//
//   node view_gltf.js [--png OUT.png] FILE.glb     one report as JSON on stdout
//   node view_gltf.js --serve                      one request per stdin line: {"file": ..., "png": ...};
//                                                  one report per stdout line, one browser for all
//
// Exit code: 0 when the report holds no error, 1 when it does, 2 on bad usage or when the browser
// cannot start. The page is served on 127.0.0.1 only and serves nothing but three.js and the scene.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const readline = require('readline');
const puppeteer = require('puppeteer-core');

const THREE_ROOT = path.join(__dirname, 'node_modules', 'three');
// URL prefix -> folder; anything else is 404, and no path may leave its folder.
const STATIC = { '/build/': path.join(THREE_ROOT, 'build'), '/jsm/': path.join(THREE_ROOT, 'examples', 'jsm') };
const WIDTH = 800;
const HEIGHT = 600;

const PAGE = `<!doctype html><html><head><meta charset="utf-8">
<script type="importmap">{"imports": {"three": "/build/three.module.js", "three/addons/": "/jsm/"}}</script>
</head><body style="margin:0">
<script type="module">
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';

const renderer = new THREE.WebGLRenderer({ antialias: false, preserveDrawingBuffer: true });
renderer.setSize(${WIDTH}, ${HEIGHT});
document.body.appendChild(renderer.domElement);

function boxOf(object) {
    const box = new THREE.Box3().setFromObject(object, true);  // precise: every vertex, not geometry boxes
    return box.isEmpty() ? null : { min: box.min.toArray(), max: box.max.toArray() };
}

window.view = async (url, wantPng) => {
    const report = { nodes: [], materials: [], errors: [] };
    let gltf;
    try {
        gltf = await new GLTFLoader().loadAsync(url);
    } catch (err) {
        report.errors.push(String(err && err.message ? err.message : err));
        return report;
    }
    const scene = new THREE.Scene();
    scene.background = new THREE.Color(0xf4f4f4);
    scene.add(new THREE.AmbientLight(0xffffff, 1.5));
    const sun = new THREE.DirectionalLight(0xffffff, 2.5);
    sun.position.set(3, -4, 5);
    scene.add(sun);
    scene.add(gltf.scene);
    scene.updateMatrixWorld(true);

    const associations = gltf.parser.associations;
    const seen = new Set();
    gltf.scene.traverse((object) => {
        if (object.userData.name !== undefined) {
            const link = associations.get(object);
            report.nodes.push({ name: object.userData.name, node: link ? link.nodes : null, box: boxOf(object) });
        }
        const materials = Array.isArray(object.material) ? object.material : object.material ? [object.material] : [];
        for (const m of materials) {
            if (seen.has(m)) continue;
            seen.add(m);
            const link = associations.get(m);
            report.materials.push({
                name: m.name, type: m.type, index: link ? link.materials : null,
                color: m.color ? m.color.toArray() : null, opacity: m.opacity, transparent: m.transparent,
            });
        }
    });

    const box = new THREE.Box3().setFromObject(gltf.scene);
    const camera = new THREE.PerspectiveCamera(45, ${WIDTH} / ${HEIGHT}, 0.01, 1e7);
    // Scenes are z-up: look from the front right, a little above, with +z up the picture.
    camera.up.set(0, 0, 1);
    if (!box.isEmpty()) {
        const center = box.getCenter(new THREE.Vector3());
        const radius = Math.max(box.getSize(new THREE.Vector3()).length() / 2, 1e-3);
        // Far enough that the bounding sphere fits the narrower of the two fields of view.
        const halfFov = THREE.MathUtils.degToRad(camera.fov) / 2;
        const narrowest = Math.min(halfFov, Math.atan(Math.tan(halfFov) * camera.aspect));
        const distance = radius / Math.sin(narrowest) * 1.05;
        camera.position.copy(center).add(new THREE.Vector3(1, -1.4, 0.9).normalize().multiplyScalar(distance));
        camera.near = radius / 100;
        camera.far = radius * 100;
        camera.updateProjectionMatrix();
        camera.lookAt(center);
    }
    renderer.render(scene, camera);
    if (wantPng) report.png = renderer.domElement.toDataURL('image/png');
    scene.remove(gltf.scene);
    renderer.renderLists.dispose();
    return report;
};
window.viewerReady = true;
</script></body></html>`;

function serve(scenes) {
    const server = http.createServer((req, res) => {
        const url = new URL(req.url, 'http://127.0.0.1');
        if (url.pathname === '/') return send(res, 200, 'text/html', PAGE);
        if (url.pathname.startsWith('/scene/') && scenes.has(url.pathname)) {
            return send(res, 200, 'model/gltf-binary', scenes.get(url.pathname));
        }
        for (const [prefix, folder] of Object.entries(STATIC)) {
            if (!url.pathname.startsWith(prefix)) continue;
            const file = path.resolve(folder, '.' + path.posix.normalize('/' + url.pathname.slice(prefix.length)));
            if (!file.startsWith(folder + path.sep) || !file.endsWith('.js')) break;
            return fs.readFile(file, (err, data) => (err ? send(res, 404, 'text/plain', 'not found')
                : send(res, 200, 'text/javascript', data)));
        }
        send(res, 404, 'text/plain', 'not found');
    });
    return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(0, '127.0.0.1', () => resolve(server));
    });
}

function send(res, status, type, body) {
    res.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store' });
    res.end(body);
}

function chromiumPath() {
    const candidates = [process.env.CHROMIUM_PATH, '/usr/bin/chromium', '/usr/bin/chromium-browser'];
    return candidates.find((p) => p && fs.existsSync(p));
}

async function startViewer() {
    const executablePath = chromiumPath();
    if (!executablePath) throw new Error('no Chromium found (install the Debian package chromium or set CHROMIUM_PATH)');
    const scenes = new Map();
    const server = await serve(scenes);
    const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
        '--disable-dev-shm-usage', `--window-size=${WIDTH},${HEIGHT}`];
    // Chromium refuses its sandbox to root; the page only ever sees our own localhost content.
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    const browser = await puppeteer.launch({ executablePath, headless: true, args });
    const page = await browser.newPage();
    let messages = [];
    page.on('console', (msg) => {
        if (msg.type() === 'warning' || msg.type() === 'error') messages.push(`${msg.type()}: ${msg.text()}`);
    });
    page.on('pageerror', (err) => messages.push(`pageerror: ${err.message}`));
    const origin = `http://127.0.0.1:${server.address().port}`;
    await page.goto(origin + '/');
    await page.waitForFunction('window.viewerReady === true', { timeout: 30000 });
    let counter = 0;

    async function view(file, png) {
        const key = `/scene/${++counter}.glb`;
        scenes.set(key, fs.readFileSync(file));
        messages = [];
        try {
            const report = await page.evaluate((url, want) => window.view(url, want), origin + key, Boolean(png));
            report.file = file;
            report.console = messages;
            if (png && report.png) {
                fs.writeFileSync(png, Buffer.from(report.png.split(',')[1], 'base64'));
                report.png = png;
            }
            return report;
        } finally {
            scenes.delete(key);
        }
    }
    async function close() {
        await browser.close();
        server.close();
    }
    return { view, close };
}

async function main(argv) {
    if (argv[0] === '--serve') {
        const viewer = await startViewer();
        process.stdout.write(JSON.stringify({ ready: true }) + '\n');
        const lines = readline.createInterface({ input: process.stdin });
        for await (const line of lines) {
            if (!line.trim()) continue;
            let reply;
            try {
                const request = JSON.parse(line);
                reply = await viewer.view(request.file, request.png || null);
            } catch (err) {
                reply = { errors: [String(err && err.message ? err.message : err)], nodes: [], materials: [] };
            }
            process.stdout.write(JSON.stringify(reply) + '\n');
        }
        await viewer.close();
        return 0;
    }
    let png = null;
    if (argv[0] === '--png') {
        png = argv[1];
        argv = argv.slice(2);
    }
    if (argv.length !== 1 || !png && argv[0].startsWith('--')) {
        process.stderr.write('usage: node view_gltf.js [--png OUT.png] FILE.glb | --serve\n');
        return 2;
    }
    const viewer = await startViewer();
    try {
        const report = await viewer.view(argv[0], png);
        process.stdout.write(JSON.stringify(report) + '\n');
        return report.errors.length === 0 ? 0 : 1;
    } finally {
        await viewer.close();
    }
}

main(process.argv.slice(2)).then(
    (code) => process.exit(code),
    (err) => {
        process.stderr.write(String(err && err.stack ? err.stack : err) + '\n');
        process.exit(2);
    },
);
