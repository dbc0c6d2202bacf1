function picture = gallery_labels(folder)
%GALLERY_LABELS  island_labels on the pixel graph of a thresholded photograph.
%   picture = gallery_labels(folder) reads hubble.png from folder, keeps the
%   pixels brighter than a threshold, joins each kept pixel to its kept
%   8-connected neighbours and labels the components of that graph with
%   island_labels (the graph made by pixel_graph.m).  picture is three
%   titled panels side by side, uint8 RGB: the photograph, the kept pixels,
%   and each component in its own colour.
photo = imread(fullfile(folder, 'hubble.png'));
gray = mean(double(photo), 3) / 255;
mask = gray > 0.2;

% One vertex per kept pixel, numbered in the image's column order.
[m, n] = size(mask);
vertex = zeros(m, n);
vertex(mask) = 1:nnz(mask);
sA = pixel_graph(vertex);
[labels, count] = island_labels(sA);

colours = component_colours(count);
region = zeros(m, n);
region(mask) = labels;
shown = zeros(m * n, 3);
shown(mask, :) = colours(labels, :);

picture = side_by_side({photo, uint8(255 * repmat(mask, [1 1 3])), ...
                        uint8(round(255 * reshape(shown, m, n, 3)))}, ...
                       {'Hubble eXtreme Deep Field', 'kept: gray > 0.2', ...
                        sprintf('island_labels: %d components', count)});
fprintf('gallery_labels: %d kept pixels, %d components\n', nnz(mask), count);
end

function colours = component_colours(count)
% count bright, well-separated colours, one a row: hues a golden angle apart.
hue = mod((1:count).' * 0.6180339887498949, 1);
colours = hsv2rgb([hue, 0.85 * ones(count, 1), ones(count, 1)]);
end
