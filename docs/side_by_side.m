function picture = side_by_side(panels, titles, footers)
%SIDE_BY_SIDE  Equal-height uint8 RGB panels in one row, 8 white columns apart.
%   side_by_side(panels, titles) puts each panel's title above it (caption);
%   side_by_side(panels, titles, footers) puts footers{k}, a uint8 RGB image
%   as wide as panel k or [], below it, the shorter columns padded with white.
if nargin < 3
    footers = cell(size(panels));
end
columns = cell(1, numel(panels));
for k = 1:numel(panels)
    width = size(panels{k}, 2);
    columns{k} = [caption(width, titles{k}); panels{k}; footers{k}];
end
height = max(cellfun(@(c) size(c, 1), columns));
for k = 1:numel(columns)
    pad = 255 * ones(height - size(columns{k}, 1), size(columns{k}, 2), 3, 'uint8');
    columns{k} = [columns{k}; pad];
end
gap = 255 * ones(height, 8, 3, 'uint8');
row = cell(1, 2 * numel(columns) - 1);
row(1:2:end) = columns;
row(2:2:end) = {gap};
picture = cat(2, row{:});
end
