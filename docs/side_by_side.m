function picture = side_by_side(panels)
%SIDE_BY_SIDE  Equal-height uint8 RGB panels in one row, 8 white columns apart.
gap = 255 * ones(size(panels{1}, 1), 8, 3, 'uint8');
row = cell(1, 2 * numel(panels) - 1);
row(1:2:end) = panels;
row(2:2:end) = {gap};
picture = cat(2, row{:});
end
