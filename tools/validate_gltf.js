#!/usr/bin/env node
// Validates GLB/glTF files with the Khronos glTF-Validator and prints one JSON report per
// file (a JSON array on stdout). Exit code: 0 when every file has no errors, 1 otherwise,
// 2 on bad usage or an unreadable file.
'use strict';

const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function validate(file) {
    const data = new Uint8Array(fs.readFileSync(file));
    const report = await validator.validateBytes(data, {
        uri: path.basename(file),
        maxIssues: 0, // report every issue
        externalResourceFunction: () => Promise.reject(new Error('external resources are not allowed')),
    });
    return {
        file,
        numErrors: report.issues.numErrors,
        numWarnings: report.issues.numWarnings,
        numInfos: report.issues.numInfos,
        messages: report.issues.messages,
    };
}

async function main(files) {
    if (files.length === 0) {
        process.stderr.write('usage: node validate_gltf.js FILE.glb [FILE.glb ...]\n');
        return 2;
    }
    const reports = [];
    for (const file of files) reports.push(await validate(file));
    process.stdout.write(JSON.stringify(reports) + '\n');
    return reports.every((r) => r.numErrors === 0) ? 0 : 1;
}

main(process.argv.slice(2)).then(
    (code) => process.exit(code),
    (err) => {
        process.stderr.write(String(err && err.stack ? err.stack : err) + '\n');
        process.exit(2);
    },
);
