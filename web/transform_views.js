// The page's views of what the core reads through a profile's transforms: the summary's
// readings and the gamut's a* b* slices, drawn from the record (transform_figures.js).
import { readingLines, sliceChart, sliceLayout } from './transform_figures.js';
import { $, htmlElement, readable, svgElement, titled } from './views.js';

// The readings below the summary's lines: media white, black point, round trip, calibration.
export function drawReadings(record) {
  const list = $('readings');
  list.replaceChildren();
  for (const [term, text] of readingLines(record)) {
    htmlElement('dt', term, list);
    htmlElement('dd', text, list);
  }
  $('readings-heading').hidden = list.childElementCount === 0;
}

const points = (list) => list.map((p) => p.join(',')).join(' ');
const tickText = (value) => (value < 0 ? `−${-value}` : String(value));

// The gamut's slices at constant L*, a chart each, with the reference gamuts whose switches
// (beside the diagram) are on, dashed as there; a slice the solid does not reach says so.
// `second` ({ record, name }), a profile compared with this one, has its slices drawn beside
// them on the same scale, as a reference's are.
export function drawSlices(record, second = null) {
  const references = record.references ?? [];
  const chosen = references.map((_, index) => index).filter((index) => $(`reference-${index}`)?.checked);
  const secondSlices = second?.record?.gamut?.shape === 'solid' ? second.record.gamut.boundary?.slices : null;
  const secondIndex = Array.isArray(secondSlices) ? references.length : -1;
  const layout = secondIndex < 0 ? sliceLayout(record, chosen) : sliceLayout({ ...record,
    references: [...references, { name: `B (${second.name})`, boundary: { slices: secondSlices } }] }, [...chosen, secondIndex]);
  const holder = $('slices');
  holder.replaceChildren();
  $('slices-figure').hidden = layout === null;
  if (!layout) {
    return;
  }
  const { left, top, inner } = sliceChart;
  for (const chart of layout.charts) {
    const box = htmlElement('div', null, holder, 'slice-chart');
    htmlElement('p', chart.title, box, 'chart-title');
    if (chart.missing) {
      htmlElement('p', chart.missing, box, 'lut-missing');
      continue;
    }
    const svg = svgElement('svg', { viewBox: `0 0 ${layout.width} ${layout.height}`, role: 'group',
      'aria-label': `The gamut at ${chart.title}, a* across and b* up; arrow keys step through its outlines` }, box);
    svgElement('rect', { class: 'frame', x: left, y: top, width: inner, height: inner }, svg);
    const middle = left + inner / 2;
    svgElement('line', { class: 'axis', x1: left, y1: top + inner / 2, x2: left + inner, y2: top + inner / 2 }, svg);
    svgElement('line', { class: 'axis', x1: middle, y1: top, x2: middle, y2: top + inner }, svg);
    for (const tick of layout.ticks) {
      svgElement('text', { x: tick.at, y: top + inner + 16, 'text-anchor': 'middle' }, svg).textContent = tickText(tick.value);
      svgElement('text', { x: left - 5, y: top + inner - (tick.at - left) + 4, 'text-anchor': 'end' }, svg)
        .textContent = tickText(tick.value);
    }
    // The axes' names: a* between its last two ticks, b* above its own.
    svgElement('text', { class: 'axis-name', x: left + 0.875 * inner, y: top + inner + 16, 'text-anchor': 'middle' }, svg)
      .textContent = 'a*';
    svgElement('text', { class: 'axis-name', x: left, y: top - 8, 'text-anchor': 'start' }, svg).textContent = 'b*';
    for (const reference of chart.references) {
      const kind = reference.index === secondIndex ? 'second-gamut' : `reference reference-${reference.index}`;
      titled(svgElement('polygon', { class: kind, points: points(reference.points) }, svg), reference.value);
    }
    if (chart.gamut) {
      titled(svgElement('polygon', { class: 'gamut slice', points: points(chart.gamut) }, svg), chart.value);
    }
    readable(svg, $('slices-readout'));
  }
  $('slices-scale').textContent = `a* and b* from −${layout.scale} to ${layout.scale}` +
    (layout.scale === 200 ? ' (values beyond are drawn at the edge)' : '') +
    (record.gamut.imaginary ? '; the solid reaches outside the spectral locus: most of it is not colour.' : '.');
}
